#!/bin/sh
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The settings form's handler: a page that shows what was chosen and goes
# back to the form after 2 seconds.  The program inserts its operands as they
# are, so every value from the request is decoded and HTML-escaped here first;
# values stay in double quotes and are never evaluated.
sys=${HTMLPIECES_SYS:-sys.exe}
LC_ALL=C
export LC_ALL # awk works on bytes, whatever the request holds

# field NAME: the value of the form field NAME in $form (the request's
# application/x-www-form-urlencoded text), decoded and HTML-escaped.  The
# characters sent as they are are escaped before the %XX are decoded (an
# escape holds no %, and "&" ends the field), the decoded ones from the table.
field() {
  printf '%s' "$form" | awk -v want="$1" '
    BEGIN {
      RS = "&"
      for (i = 1; i < 256; i++) byte[sprintf("%02X", i)] = sprintf("%c", i)
      byte["26"] = "&amp;"; byte["3C"] = "&lt;"; byte["3E"] = "&gt;"
      byte["22"] = "&quot;"; byte["27"] = "&#39;"
    }
    substr($0, 1, length(want) + 1) == want "=" {
      value = substr($0, length(want) + 2)
      gsub(/\+/, " ", value)
      gsub(/</, "\\&lt;", value); gsub(/>/, "\\&gt;", value)
      gsub(/"/, "\\&quot;", value); gsub("\047", "\\&#39;", value)
      n = split(value, part, "%")
      printf "%s", part[1]
      for (k = 2; k <= n; k++) {
        hex = toupper(substr(part[k], 1, 2))
        if (hex in byte) printf "%s%s", byte[hex], substr(part[k], 3)
        else printf "%%%s", part[k]
      }
      exit
    }'
}

# too_long: the answer to a form that cannot be shown whole.
too_long() {
  printf 'Status: 413 Content Too Large\nContent-Type: text/html; charset=UTF-8\n\n'
  "$sys" page-ref settings.cgi 2 '入力が長すぎます。'
}

if [ "${REQUEST_METHOD:-GET}" = POST ]; then
  length=${CONTENT_LENGTH:-0}
  case $length in '' | *[!0-9]*) length=0 ;; esac
  # One operand holds 128 KiB at most, and a value shown costs at most three
  # bytes of the body per byte (%XX): a longer body is refused, and thrown
  # away unread (the digits are counted first, so that no length overflows
  # the test).  Apache httpd writes the whole body before it reads the
  # answer, and breaks the connection when a script leaves some of it.
  if [ ${#length} -gt 6 ] || [ "$length" -gt 393216 ]; then
    too_long
    exec head -c "$length" >/dev/null 2>&1
  fi
  # head reads in blocks and stops at the length; the server owes no end of
  # file after the body.
  form=$(head -c "$length")
else
  form=${QUERY_STRING:-}
fi

message="保存しました。<BR>色の属性: $(field body)<BR>配置: $(field align) / $(field valign)<BR>"
message="${message}入力の種類: $(field intype)<BR>文字の飾り: $(field txtdec)<BR>"
message="${message}コメント: $(field comment)"
# One operand holds 128 KiB at most.
[ ${#message} -le 120000 ] || { too_long; exit 0; }
printf 'Content-Type: text/html; charset=UTF-8\n\n'
exec "$sys" page-ref settings.cgi 2 "$message"
