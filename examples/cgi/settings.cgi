#!/bin/sh
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The settings form: a Shift_JIS page composed from the program's pieces.
# Nothing here comes from the request, so nothing needs escaping.  The
# Japanese texts are Shift_JIS bytes written as octal escapes, the text each
# one spells beside it: the page says charset=Shift_JIS, and so does the
# header line.  The form is sent back in UTF-8 (ACCEPT-CHARSET), the charset
# of the handler's answer.
sys=${HTMLPIECES_SYS:-sys.exe}
title=$(printf '\225\134\216\246\202\314\220\335\222\350')  # 表示の設定

printf 'Content-Type: text/html; charset=Shift_JIS\n\n'
"$sys" header "$title" Shift_JIS
"$sys" body
printf '<H1>%s</H1>\n' "$title"
printf '<FORM METHOD="POST" ACTION="save.cgi" ACCEPT-CHARSET="UTF-8">\n<TABLE>\n'
printf '<TR><TD>\220\106\202\314\221\256\220\253</TD><TD>\n'  # 色の属性
"$sys" sel_body2
printf '</TD></TR>\n<TR><TD>\224\172\222\165</TD><TD>\n'  # 配置
"$sys" sel_align
printf '</TD></TR>\n<TR><TD>\217\143\202\314\224\172\222\165</TD><TD>\n'  # 縦の配置
"$sys" sel_valign
printf '</TD></TR>\n<TR><TD>\223\374\227\315\202\314\216\355\227\336</TD><TD>\n'  # 入力の種類
"$sys" sel_input_type
printf '</TD></TR>\n<TR><TD>\225\266\216\232\202\314\217\374\202\350</TD><TD>\n'  # 文字の飾り
"$sys" list txtdec
printf '</TD></TR>\n<TR><TD>\203\122\203\201\203\223\203\147</TD>'  # コメント
printf '<TD><INPUT TYPE="text" NAME="comment" SIZE="40"></TD></TR>\n</TABLE>\n'
printf '<INPUT TYPE="submit" VALUE="\221\227\220\115">\n</FORM>\n'  # 送信
"$sys" br 2
printf '\n'
"$sys" href 'show.cgi?name=notes' 0 1 "$(printf '\220\340\226\276\202\360\223\307\202\336')"  # 説明を読む
"$sys" br 1
"$sys" href notice.cgi 0 1 "$(printf '\202\250\222\155\202\347\202\271')"  # お知らせ
printf '</BODY>\n</HTML>\n'
