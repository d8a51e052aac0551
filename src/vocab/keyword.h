// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The keyword comparison that the dispatch table and the BODY tags share.
#pragma once

namespace htmlpieces {

// Equality of two byte strings ignoring the case of ASCII letters only.
bool same_keyword(const char* a, const char* b);

}  // namespace htmlpieces
