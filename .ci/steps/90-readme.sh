# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Every ```console example in README.md, README.ja.md and the guides under
# doc/ is the real output of a release build, every block that shows a
# project file is that file, and every link between them leads somewhere;
# first, how the check reads an example's command line and its comment.
set -euo pipefail

python3 tests/readme/check_readme_test.py
build=build/ci-readme
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DHTMLPIECES_WERROR=ON >/dev/null
cmake --build "$build" >/dev/null
python3 tests/readme/check_readme.py "$build/sys.exe"
