#!/bin/sh
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The settings form's handler: a page that shows the values the form sent
# (it stores nothing) and goes back to the form after 2 seconds.  The
# program inserts its operands as they are, so every value from the request
# is decoded and HTML-escaped here first; values stay in double quotes and
# are never evaluated.
sys=${HTMLPIECES_SYS:-sys.exe}
LC_ALL=C
export LC_ALL # awk works on bytes, whatever the request holds
# One operand holds 128 KiB at most, and a value shown costs at most three
# bytes of the body per byte (%XX): a longer body is refused.
limit=393216

# message: the answer's text for the form on standard input (the request's
# application/x-www-form-urlencoded text), read once: each field's first
# value, decoded and HTML-escaped.  The fields are split apart, and all but
# the six picked out, before awk sees them, so that a body of separators or
# of other fields costs no more than one of letters: "&" and a newline swap
# places, and a value's newlines are put back as it is decoded.  The
# characters sent as they are are escaped before the %XX are decoded (an
# escape holds no %), the decoded ones from the table.  Every piece after a
# % shows at least one byte, so a form with more pieces than an answer can
# hold is given up before it is decoded whole (status 1).
message() {
  tr '\n&' '&\n' | grep -E '^(body|align|valign|intype|txtdec|comment)=' | awk '
    BEGIN {
      FS = "="
      for (i = 1; i < 256; i++) byte[sprintf("%02X", i)] = sprintf("%c", i)
      byte["26"] = "&amp;"; byte["3C"] = "&lt;"; byte["3E"] = "&gt;"
      byte["22"] = "&quot;"; byte["27"] = "&#39;"
      budget = 120000
    }
    function show(text,    n, k, part, hex) {
      gsub(/&/, "\n", text); gsub(/\+/, " ", text)
      gsub(/</, "\\&lt;", text); gsub(/>/, "\\&gt;", text)
      gsub(/"/, "\\&quot;", text); gsub("\047", "\\&#39;", text)
      if ((budget -= gsub(/%/, "%", text) + 1) < 0) exit 1
      n = split(text, part, "%")
      printf "%s", part[1]
      for (k = 2; k <= n; k++) {
        hex = toupper(substr(part[k], 1, 2))
        if (hex in byte) printf "%s%s", byte[hex], substr(part[k], 3)
        else printf "%%%s", part[k]
      }
    }
    # A field sent twice counts once: the first value is shown.
    !($1 in raw) { raw[$1] = substr($0, length($1) + 2) }
    END {
      printf "送信された内容は次のとおりです（保存はしません）。<BR>色の属性: "
      show(raw["body"]); printf "<BR>配置: "
      show(raw["align"]); printf " / "
      show(raw["valign"]); printf "<BR>入力の種類: "
      show(raw["intype"]); printf "<BR>文字の飾り: "
      show(raw["txtdec"]); printf "<BR>コメント: "
      show(raw["comment"])
    }'
}

# too_long: the answer to a form that cannot be shown whole.
too_long() {
  printf 'Status: 413 Content Too Large\nContent-Type: text/html; charset=UTF-8\n\n'
  "$sys" page-ref settings.cgi 2 '入力が長すぎます。'
}

# not_allowed: the answer to a method that is not the form's (GET, HEAD or
# POST): such a request is no form, whatever its body holds.
not_allowed() {
  printf 'Status: 405 Method Not Allowed\nAllow: GET, HEAD, POST\n'
  printf 'Content-Type: text/plain; charset=UTF-8\n\nMethod not allowed\n'
}

# discard: throws the rest of the body away, in blocks: Apache httpd writes
# the whole body before it reads the answer, and breaks the connection when
# a script leaves some of it.  With no length the body ends at the end of
# file.
discard() {
  if [ -z "$length" ]; then
    exec cat >/dev/null 2>&1
  fi
  exec head -c "$length" >/dev/null 2>&1
}

# The body's length: empty where the server gave none.  A length that is no
# number is no body: nothing is read.  Leading zeros are no part of the
# number (0000018 is 18): some servers pass the digits on as the client sent
# them.
length=${CONTENT_LENGTH:-}
if [ -n "$length" ]; then
  case $length in *[!0-9]*) length=0 ;; esac
  length=${length#"${length%%[!0]*}"}
  length=${length:-0}
fi

# The form: the query of a GET or HEAD, the body of a POST, read whole and
# kept whole (the x keeps its last newlines).  head reads in blocks and
# stops at the length: the server owes no end of file after a body of known
# length.  With no CONTENT_LENGTH (Apache httpd passes a chunked body so)
# the body ends at the end of file, and one byte more than the limit is
# enough to know it is too long.
case ${REQUEST_METHOD:-GET} in
  GET | HEAD) form=${QUERY_STRING:-} ;;
  POST)
    if [ -z "$length" ]; then
      form=$(head -c "$((limit + 1))"; echo x)
      form=${form%x}
      if [ ${#form} -gt "$limit" ]; then
        too_long
        discard
      fi
    else
      # The digits are counted first, so that no length overflows the test;
      # a longer body is read and thrown away.
      if [ ${#length} -gt 6 ] || [ "$length" -gt "$limit" ]; then
        too_long
        discard
      fi
      form=$(head -c "$length"; echo x)
      form=${form%x}
    fi
    ;;
  *)
    not_allowed
    discard
    ;;
esac

# One operand holds 128 KiB at most.  The x keeps the newlines that end the
# last value.
if ! message=$(printf '%s' "$form" | message && printf x) || [ $((${#message} - 1)) -gt 120000 ]; then
  too_long
  exit 0
fi
message=${message%x}
printf 'Content-Type: text/html; charset=UTF-8\n\n'
exec "$sys" page-ref settings.cgi 2 "$message"
