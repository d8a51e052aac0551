#!/bin/sh
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The yardstick of the load test: a CGI script that writes its header line and
# one byte, so that its rate is what the server and the shell cost alone.
printf 'Content-Type: text/plain\n\nx'
