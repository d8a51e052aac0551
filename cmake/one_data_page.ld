/* SPDX-FileCopyrightText: 2026 The htmlpieces authors
   SPDX-License-Identifier: MIT
   Added to the linker's own script: the writable data begins a page of its
   own, so that all of it (a few KiB) lies in the one page the kernel already
   touches when it clears the end of the data, and a run takes no second
   fault for it.  The file grows by less than a page. */
SECTIONS { . = ALIGN(4096); } INSERT BEFORE .tdata;
