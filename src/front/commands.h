// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The dispatch table: which command line reaches which operation.
#pragma once

namespace htmlpieces {

// Calls the operation of the first row that matches argc and the keywords,
// or writes what the table gives for a command line that matches none.
void dispatch(int argc, char** argv);

}  // namespace htmlpieces
