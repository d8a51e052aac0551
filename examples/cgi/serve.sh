#!/bin/sh
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# serve.sh SERVER: serves the example pages at http://127.0.0.1:PORT/htmlpieces/
# with one of Debian's web servers, in the foreground, until SIGINT (Ctrl-C)
# or SIGTERM, then stops everything it started.  SERVER is
#
#   lighttpd   lighttpd with mod_cgi                 (lighttpd.conf)
#   apache2    Apache httpd with mod_cgid            (apache2.conf)
#   nginx      nginx, and fcgiwrap, which runs the   (nginx.conf)
#              scripts for it; started and stopped here
#
# Each configuration takes the lines a site adds to its own from site/.  The
# same variables serve every server:
#
#   HTMLPIECES_PORT   the port on 127.0.0.1 (default 8080)
#   HTMLPIECES_ROOT   the scripts' folder (default: this one)
#   HTMLPIECES_STATE  a writable folder for the logs, pid files, sockets and
#                     request bodies (default: a new temporary folder, removed
#                     when serve.sh stops)
#   HTMLPIECES_SYS    the program (default: sys.exe on PATH)
#   HTMLPIECES_USER   started as root: the user the servers run as (default
#                     www-data), since Apache httpd serves nothing as root
#
# It needs no root and touches none of the system's own configurations or
# services: every file it writes is in HTMLPIECES_STATE, and when it stops it
# removes them all but the logs (error.log, cgi-stderr.log, and
# server-stderr.log, what the servers wrote to their standard error), and
# the folder too where it made it, unless a server did not start or ended by
# itself: then the folder stays, for its logs.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
made_state=

# (printf, not echo: a path's backslashes are no escapes.)
fail() {
  printf 'serve.sh: %s\n' "$*" >&2
  clean_up
  exit 1
}

# Removes what serve.sh wrote into the state folder but the logs.
keep_logs() {
  rm -rf -- "$state/empty" "$state/nginx" "$state/fcgiwrap.socket" "$state/cgid.socket"
}

# Removes what serve.sh wrote into the state folder, or the folder itself
# where serve.sh made it.
clean_up() {
  [ -n "${state:-}" ] || return 0
  if [ -n "$made_state" ]; then
    rm -rf -- "$state"
  else
    keep_logs
  fi
}

# program NAME: the path of NAME on PATH or in the folders of system programs,
# which an ordinary user's PATH leaves out.
program() {
  PATH=$PATH:/usr/sbin:/sbin command -v "$1" || fail "no $1 (apt-get install $2)"
}

server=${1:-}
case $server in
  lighttpd) binary=$(program lighttpd lighttpd) ;;
  apache2) binary=$(program apache2 apache2) ;;
  nginx)
    binary=$(program nginx nginx)
    fcgiwrap=$(program fcgiwrap fcgiwrap)
    ;;
  *) fail "usage: serve.sh lighttpd|apache2|nginx" ;;
esac

HTMLPIECES_PORT=${HTMLPIECES_PORT:-8080}
case $HTMLPIECES_PORT in '' | *[!0-9]*) fail "HTMLPIECES_PORT is no port: $HTMLPIECES_PORT" ;; esac
HTMLPIECES_ROOT=$(cd "${HTMLPIECES_ROOT:-$here}" && pwd) || fail "no folder ${HTMLPIECES_ROOT:-}"
[ -f "$HTMLPIECES_ROOT/settings.cgi" ] || fail "no settings.cgi in $HTMLPIECES_ROOT"
sys=${HTMLPIECES_SYS:-sys.exe}
case $sys in
  */*) ;;
  *) sys=$(command -v "$sys") || fail "no ${HTMLPIECES_SYS:-sys.exe} on PATH: name the program in HTMLPIECES_SYS" ;;
esac
HTMLPIECES_SYS=$(cd "$(dirname "$sys")" && pwd)/$(basename "$sys")
[ -x "$HTMLPIECES_SYS" ] || fail "$HTMLPIECES_SYS is not a program"
# As root, every process runs as an ordinary user, who must be able to read
# the scripts, run the program and write in the state folder (one made here
# becomes theirs).
as_user=
if [ "$(id -u)" = 0 ]; then
  user=${HTMLPIECES_USER:-www-data}
  id "$user" >/dev/null 2>&1 || fail "no user $user (set HTMLPIECES_USER)"
  as_user="setpriv --reuid=$user --regid=$(id -g "$user") --init-groups --"
  $as_user test -r "$HTMLPIECES_ROOT/settings.cgi" -a -x "$HTMLPIECES_SYS" ||
    fail "$user cannot read $HTMLPIECES_ROOT or run $HTMLPIECES_SYS"
fi
if [ -z "${HTMLPIECES_STATE:-}" ]; then
  HTMLPIECES_STATE=$(mktemp -d "${TMPDIR:-/tmp}/htmlpieces-serve.XXXXXX")
  made_state=1 state=$HTMLPIECES_STATE
  [ -z "$as_user" ] || chown "$user" "$HTMLPIECES_STATE"
fi
$as_user mkdir -p "$HTMLPIECES_STATE/empty" "$HTMLPIECES_STATE/nginx/site" ||
  fail "cannot write in $HTMLPIECES_STATE${as_user:+ as $user}"
HTMLPIECES_STATE=$(cd "$HTMLPIECES_STATE" && pwd)
export HTMLPIECES_PORT HTMLPIECES_ROOT HTMLPIECES_STATE HTMLPIECES_SYS
state=$HTMLPIECES_STATE

# nginx reads no environment: its configuration, and the site's lines, are
# written into the state folder with the values in place of the names.
fill_in() {
  sed -e "s|\${HTMLPIECES_PORT}|$HTMLPIECES_PORT|g" -e "s|\${HTMLPIECES_ROOT}|$(literal "$HTMLPIECES_ROOT")|g" \
    -e "s|\${HTMLPIECES_STATE}|$(literal "$state")|g" \
    -e "s|\${HTMLPIECES_SYS}|$(literal "$HTMLPIECES_SYS")|g" "$1" >"$2"
}

# literal TEXT: TEXT as nginx reads it (where a backslash escapes the next
# character), as the replacement of a sed command s|...|TEXT|.
literal() {
  printf '%s\n' "$1" | sed -e 's/\\/\\\\/g' -e 's/[|&\\]/\\&/g'
}

# not_started WHAT: WHAT did not start.  Everything started is stopped; the
# state folder stays, with the logs, and what they say is shown: the servers
# write why they cannot start (a port taken, say) to their standard error
# before they open their error logs.
not_started() {
  stop
  keep_logs
  for log in server-stderr.log error.log cgi-stderr.log; do
    if [ -s "$state/$log" ]; then
      printf 'serve.sh: the end of %s:\n' "$state/$log"
      tail -n 20 "$state/$log"
    fi
  done >&2
  printf 'serve.sh: %s did not start; the logs are kept in %s\n' "$1" "$state" >&2
  exit 1
}

# start LOG PROGRAM [ARGUMENT...]: starts PROGRAM, its standard error added
# to the log LOG.  Each program runs in a session of its own, so that
# stopping it can end whatever it left (scripts still running included), and
# a Ctrl-C reaches only this script, which stops them in order.
pids=
start() {
  log=$1
  shift
  # shellcheck disable=SC2086 # as_user is a command, or nothing
  setsid $as_user "$@" 2>>"$state/$log" &
  pids="$! $pids"
  last=$!
}

# alive PID: whether PID runs (one that has ended, not yet waited for, does not).
alive() {
  st=
  read -r _ _ st _ 2>/dev/null <"/proc/$1/stat" || return 1
  [ "$st" != Z ]
}

# wait_for FILE PID: waits up to 10 s for FILE to appear while PID runs.
wait_for() {
  i=0
  while [ ! -e "$1" ]; do
    alive "$2" || return 1
    i=$((i + 1))
    [ "$i" -le 200 ] || return 1
    sleep 0.05
  done
}

# Stops every session started, the last first: SIGTERM for the whole
# session, and 5 s later, or once the program has ended, SIGKILL for
# whatever is left in it.
stop() {
  trap '' HUP INT TERM
  for pid in $pids; do
    kill -s TERM -- "-$pid" 2>/dev/null || true
    i=0
    while alive "$pid" && [ "$i" -lt 100 ]; do
      sleep 0.05
      i=$((i + 1))
    done
    kill -s KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
# A closed terminal (SIGHUP) would otherwise leave the sessions running.
trap 'stop; clean_up; exit 0' HUP INT TERM

# A server started by an ordinary user keeps the soft limit of open files it
# is given, often 1024: lighttpd would then take no more than a third of
# that many connections, and a few hundred idle ones would shut out every
# real request.  The hard limit is the most any process may raise it to.
# shellcheck disable=SC3045 # dash, Debian's sh, and bash have ulimit -H -n
hard=$(ulimit -H -n)
[ "$hard" != unlimited ] || hard=65536
# shellcheck disable=SC3045
ulimit -n "$hard" 2>/dev/null || true

# A pid file left by a server that was killed would say "started" too soon;
# what a server said before is no part of this start.
rm -f "$state/lighttpd.pid" "$state/apache2.pid" "$state/nginx.pid"
: >"$state/server-stderr.log"
case $server in
  lighttpd)
    start server-stderr.log "$binary" -D -f "$here/lighttpd.conf"
    pidfile=$state/lighttpd.pid what=lighttpd
    ;;
  apache2)
    start server-stderr.log "$binary" -d "$here" -f "$here/apache2.conf" -DFOREGROUND
    pidfile=$state/apache2.pid what="Apache httpd"
    ;;
  nginx)
    rm -f "$state/fcgiwrap.socket"
    # Only the four pages are ever run, whatever nginx passes on.  What the
    # scripts write to standard error reaches fcgiwrap's.
    start cgi-stderr.log "$fcgiwrap" -c "$(nproc)" -s "unix:$state/fcgiwrap.socket" \
      -p "$HTMLPIECES_ROOT/settings.cgi" -p "$HTMLPIECES_ROOT/show.cgi" \
      -p "$HTMLPIECES_ROOT/save.cgi" -p "$HTMLPIECES_ROOT/notice.cgi"
    # nginx would answer 502 until the socket is there.
    wait_for "$state/fcgiwrap.socket" "$last" || not_started fcgiwrap
    fill_in "$here/nginx.conf" "$state/nginx/nginx.conf"
    fill_in "$here/site/nginx.conf" "$state/nginx/site/nginx.conf"
    start server-stderr.log "$binary" -p "$state/nginx" -c "$state/nginx/nginx.conf" -e "$state/error.log"
    pidfile=$state/nginx.pid what="nginx and fcgiwrap"
    ;;
esac
main=$last
wait_for "$pidfile" "$main" || not_started "$what"
printf 'serve.sh: %s on http://127.0.0.1:%s/htmlpieces/ (pid %s), serving %s; logs in %s\n' \
  "$what" "$HTMLPIECES_PORT" "$main" "$HTMLPIECES_ROOT" "$state${made_state:+ (removed when it stops)}" >&2

status=0
wait "$main" || status=$?
stop
# A server that ended by itself leaves its logs to be read.
if [ "$status" != 0 ] && [ -n "$made_state" ]; then
  printf 'serve.sh: %s\n' "$what ended with status $status; its logs are kept in $state" >&2
else
  clean_up
fi
exit "$status"
