// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Starts examples/cgi/serve.sh SERVER (lighttpd, apache2 or nginx) on
// 127.0.0.1, in a temporary folder of its own, and stops it again: at the
// end of a test, and also when the test process fails, is interrupted or
// exits early.
//
// The folder holds
//   root/    a copy of examples/cgi (the scripts and their texts), which
//            serve.sh serves as HTMLPIECES_ROOT
//   bin/     the program under test, as a hard link (or a copy) named sys.exe
//   state/   serve.sh's HTMLPIECES_STATE: the servers' pid files, error log,
//            the scripts' standard error, sockets and request bodies
//
//   HTMLPIECES_SERVERS   the servers to test (default "lighttpd apache2 nginx")
//   HTMLPIECES_PORTS     the ports to take them from, as FIRST-LAST (default:
//                        any the system hands out)

import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '..', '..');
export const examples = path.join(root, 'examples', 'cgi');
export const serveScript = path.join(examples, 'serve.sh');

export const servers = (process.env.HTMLPIECES_SERVERS || 'lighttpd apache2 nginx')
  .split(/\s+/).filter(Boolean);

// What each server writes to its error log at every start and stop; any
// other line is a fault.
const notices = {
  lighttpd: [/\(server\.c\.\d+\) server started/, /\(server\.c\.\d+\) server stopped by/],
  apache2: [/AH00489: .* configured -- resuming normal operations$/, /AH00094: Command line: /,
    /AH00491: caught SIGTERM, shutting down$/],
  nginx: [],
};

const running = new Set();
process.on('exit', () => {
  for (const server of running) server.discard();
});
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => process.exit(128 + os.constants.signals[signal]));
}

const portRange = /^(\d+)-(\d+)$/.exec(process.env.HTMLPIECES_PORTS ?? '');

// Whether port (0: any) can be listened on; resolves with the port taken, or 0.
function probePort(port) {
  return new Promise((resolve) => {
    const probe = net.createServer();
    probe.once('error', () => resolve(0));
    probe.listen(port, '127.0.0.1', () => {
      const taken = probe.address().port;
      probe.close(() => resolve(taken));
    });
  });
}

// A port that was free a moment ago; the server may still lose it to another
// program, and then startServer() tries again with a new one.
export async function freePort() {
  if (!portRange) return probePort(0);
  const [first, last] = [Number(portRange[1]), Number(portRange[2])];
  for (let tries = 0; tries < 100; tries += 1) {
    const port = await probePort(first + Math.floor(Math.random() * (last - first + 1)));
    if (port) return port;
  }
  throw new Error(`no free port in ${process.env.HTMLPIECES_PORTS}`);
}

function canConnect(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

const ticks = 100; // USER_HZ: the unit of the times in /proc/PID/stat on Linux

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function placeProgram(source, target) {
  try {
    fs.linkSync(source, target);
  } catch {
    fs.copyFileSync(source, target);
    fs.chmodSync(target, 0o755);
  }
}

// Every process now, from /proc: its session, state, name, CPU times, and
// the program and working folder where they can be read.
function processes() {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'latin1');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const info = { pid: Number(entry), name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')),
        state: f[0], session: Number(f[3]),
        // utime, stime, cutime and cstime are fields 14 to 17 of the line.
        own: (Number(f[11]) + Number(f[12])) / ticks, reaped: (Number(f[13]) + Number(f[14])) / ticks };
      try {
        info.exe = fs.readlinkSync(`/proc/${entry}/exe`);
        info.cwd = fs.readlinkSync(`/proc/${entry}/cwd`);
      } catch {
        // ended meanwhile, or not ours to look at
      }
      found.push(info);
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

const inside = (file, folder) => file === folder || (file ?? '').startsWith(`${folder}/`);

class Server {
  constructor(kind, folder, options) {
    this.kind = kind;
    this.folder = folder;
    this.options = options;
    this.program = path.join(folder, 'bin', 'sys.exe');
    this.docroot = path.join(folder, 'root');
    this.state = path.join(folder, 'state');
    this.tmp = path.join(folder, 'tmp');
    this.child = null;
    this.output = '';
    this.line = '';
    this.sessions = new Set();
  }

  get origin() {
    return `http://127.0.0.1:${this.port}`;
  }

  // Where the pages are.
  get base() {
    return `${this.origin}/htmlpieces`;
  }

  async launch() {
    this.port = await freePort();
    this.output = '';
    this.line = '';
    // What an attempt that lost its port logged is no fault of the pages.
    fs.rmSync(path.join(this.state, 'error.log'), { force: true });
    const env = {
      ...process.env,
      HTMLPIECES_PORT: String(this.port),
      HTMLPIECES_ROOT: this.docroot,
      HTMLPIECES_STATE: this.state,
      HTMLPIECES_SYS: this.program,
    };
    // Programs found first in a folder of the test's (options.pathFirst).
    if (this.options.pathFirst) env.PATH = `${path.join(this.folder, this.options.pathFirst)}:${env.PATH}`;
    // serve.sh makes a state folder of its own in TMPDIR.
    if (this.options.ownState) {
      delete env.HTMLPIECES_STATE;
      env.TMPDIR = this.tmp;
    }
    // Started with the soft limit of open files of an ordinary login (1024),
    // which serve.sh must raise for hundreds of connections to be taken.
    const child = spawn('/bin/sh', ['-c', 'ulimit -S -n 1024 2>/dev/null; exec "$0" "$@"', serveScript,
      this.kind], { cwd: this.folder, env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
    this.child = child;
    running.add(this);
    const exited = new Promise((resolve) => child.once('exit', () => resolve(false)));
    child.once('exit', () => running.delete(this));
    child.stdout.on('data', (chunk) => { this.output += chunk; });
    child.stderr.on('data', (chunk) => { this.output += chunk; });
    const announced = /^serve\.sh: (.*) on http:\/\/127\.0\.0\.1:(\d+)\/htmlpieces\/ .*\n/;
    // Up once serve.sh has said so and the port answers: a port that answers
    // alone may be another program's.
    for (let waited = 0; waited < 20_000; waited += 20) {
      const said = announced.exec(this.output);
      if (said && Number(said[2]) === this.port && (await canConnect(this.port))) {
        this.line = said[0];
        this.output = this.output.replace(said[0], '');
        for (const p of processes()) if (p.session !== child.pid && this.isUnder(p.pid)) this.sessions.add(p.session);
        return true;
      }
      if (await Promise.race([exited, sleep(20).then(() => true)]) === false) return false;
    }
    this.discard(false);
    return false;
  }

  // Whether pid descends from serve.sh.
  isUnder(pid) {
    for (let at = pid, hops = 0; at > 1 && hops < 64; hops += 1) {
      if (at === this.child.pid) return true;
      try {
        const stat = fs.readFileSync(`/proc/${at}/stat`, 'latin1');
        at = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      } catch {
        return false;
      }
    }
    return false;
  }

  // The last resort: everything serve.sh started, and serve.sh, killed.
  discard(remove = true) {
    for (const group of [...this.sessions, this.child?.pid]) {
      try {
        if (group) process.kill(-group, 'SIGKILL');
      } catch {
        // gone already
      }
    }
    running.delete(this);
    if (remove && process.env.HTMLPIECES_KEEP_TEMP !== '1') {
      fs.rmSync(this.folder, { recursive: true, force: true });
    }
  }

  // Stops serve.sh with signal, waits for it to end, and returns what is
  // left running of all it started (nothing, when it stopped them all).
  async stopped(signal = 'SIGTERM') {
    const child = this.child;
    if (child && child.exitCode === null && child.signalCode === null) {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill(signal);
      let timer;
      const late = await Promise.race([ended.then(() => false),
        new Promise((resolve) => { timer = setTimeout(resolve, 15_000, true); })]);
      clearTimeout(timer);
      if (late) {
        this.discard(false);
        await ended;
        return ['serve.sh did not end within 15 s'];
      }
    }
    running.delete(this);
    let left = this.remaining();
    // Killed processes whose parent had ended are reaped by init, not at once.
    for (let waited = 0; left.length && waited < 2000; waited += 50) {
      await sleep(50);
      left = this.remaining();
    }
    return left;
  }

  // Stops the server and removes the folder (unless HTMLPIECES_KEEP_TEMP=1,
  // to look at what it left).
  async stop(signal = 'SIGTERM') {
    const left = this.child ? await this.stopped(signal) : [];
    if (left.length) this.discard(false);
    if (process.env.HTMLPIECES_KEEP_TEMP === '1') {
      console.log(`# kept ${this.folder}`);
    } else {
      fs.rmSync(this.folder, { recursive: true, force: true });
    }
    this.child = null;
    return left;
  }

  // Every process of serve.sh's sessions, or working in or running from the
  // folder, that has not ended.
  remaining() {
    return processes().filter((p) => p.state !== 'Z' && (this.sessions.has(p.session) ||
      inside(p.cwd, this.folder) || inside(p.exe, this.folder)))
      .map((p) => `${p.pid} ${p.name} (${p.state})`);
  }

  errorLog() {
    const log = path.join(this.state, 'error.log');
    return fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
  }

  // The error log's lines other than the server's start and stop notices,
  // and the lines a test has said it causes (allow(re)).
  errorLogFaults() {
    const known = [...notices[this.kind], ...(this.allowed ?? [])];
    return this.errorLog().split('\n').filter((line) => line && !known.some((re) => re.test(line)));
  }

  allow(re) {
    this.allowed = [...(this.allowed ?? []), re];
  }

  // What the scripts and the programs they ran wrote to standard error
  // (Apache httpd writes it into its error log).
  cgiStderr() {
    const log = path.join(this.state, 'cgi-stderr.log');
    return fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
  }

  // What the servers themselves wrote to standard error.
  serverStderr() {
    const log = path.join(this.state, 'server-stderr.log');
    return fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
  }

  // Every process still running on behalf of a request: a script (which
  // runs in its folder, as do the programs it starts) or the program.
  leftovers() {
    return processes().filter((p) => p.state !== 'Z' &&
      (inside(p.cwd, this.docroot) || p.exe === this.program))
      .map((p) => `${p.pid} ${p.name} (${p.state})`);
  }

  // CPU seconds so far of the server's processes themselves, and of the
  // scripts they have reaped (each with the programs it ran and waited for).
  cpu() {
    const mine = processes().filter((p) => this.sessions.has(p.session));
    return { server: mine.reduce((s, p) => s + p.own, 0), scripts: mine.reduce((s, p) => s + p.reaped, 0) };
  }

  // Waits up to ms for leftovers() to be empty; returns what is left.
  async settle(ms = 3000) {
    let left = this.leftovers();
    for (let waited = 0; left.length && waited < ms; waited += 50) {
      await sleep(50);
      left = this.leftovers();
    }
    return left;
  }
}

// The folder of a serve.sh KIND for the program at programPath (relative to
// the project root), not yet started; prepare(docroot) may change the copy of
// the examples.  options.name is put in the folder's name; options.ownState
// leaves serve.sh to make its state folder in the folder's tmp/;
// options.pathFirst names a folder in it that goes first in serve.sh's PATH.
export async function prepareServer(kind, programPath, prepare = () => {}, options = {}) {
  const source = path.resolve(root, programPath);
  if (!fs.existsSync(source)) throw new Error(`program not found: ${source}`);

  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `htmlpieces-${kind}-${options.name ?? ''}`));
  const server = new Server(kind, folder, options);
  fs.mkdirSync(path.join(folder, 'bin'));
  fs.mkdirSync(server.state);
  fs.mkdirSync(server.tmp);
  // Started as root, serve.sh runs the servers as an ordinary user, who must
  // reach the scripts and the program, and write in the state folder.
  if (process.getuid() === 0) {
    const user = process.env.HTMLPIECES_USER || 'www-data';
    const id = (flag) => Number(spawnSync('id', [flag, user], { encoding: 'utf8' }).stdout);
    fs.chmodSync(folder, 0o755);
    fs.chownSync(server.state, id('-u'), id('-g'));
  }
  fs.cpSync(examples, server.docroot, { recursive: true });
  placeProgram(source, server.program);
  await prepare(server.docroot);
  return server;
}

// Starts serve.sh KIND, as prepareServer() prepares it.
export async function startServer(kind, programPath, prepare = () => {}, options = {}) {
  const server = await prepareServer(kind, programPath, prepare, options);
  for (let attempt = 1; attempt <= 3; attempt += 1) {
    if (await server.launch()) return server;
  }
  const output = server.output;
  await server.stop();
  throw new Error(`serve.sh ${kind} did not start on 127.0.0.1:\n${output}`);
}
