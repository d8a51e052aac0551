@echo off
rem SPDX-FileCopyrightText: 2026 The htmlpieces authors
rem SPDX-License-Identifier: MIT
rem Builds page.html from pieces, one run of sys.exe for each: ">" starts a
rem file and ">>" adds to it.  Run it in a folder that holds sys.exe:
rem   cmd /c page.bat

rem The links, a line break between each two, go into links.txt ...
sys.exe href "list.html?from=1&count=1024" 0 0 "All 2^10 entries" > links.txt
sys.exe br 1 >> links.txt
sys.exe href "quote.html" 1 1 "She said ""hi""" >> links.txt
sys.exe br 1 >> links.txt
sys.exe href "sale.html" 0 1 "100%% off" >> links.txt

rem ... and links.txt into a whole page.
sys.exe page "Tom & Jerry" links.txt > page.html
