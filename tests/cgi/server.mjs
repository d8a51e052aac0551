// Starts Debian's lighttpd on 127.0.0.1 from examples/cgi/lighttpd.conf, in a
// temporary folder of its own, and stops it again: at the end of a test, and
// also when the test process fails, is interrupted or exits early.
//
// The folder holds
//   root/    a copy of examples/cgi (the scripts and their texts) and the
//            empty script that the load test compares with
//   bin/     the program under test, as a hard link (or a copy) named sys.exe
//   state/   lighttpd's pid file, error log, the scripts' standard error and
//            the request bodies it keeps while a script runs
//
//   HTMLPIECES_LIGHTTPD   the server (default: lighttpd on PATH or in /usr/sbin)

import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '..', '..');
export const examples = path.join(root, 'examples', 'cgi');
const config = path.join(examples, 'lighttpd.conf');
// lighttpd's own notices at start and stop; any other line is a fault.
const notices = [/\(server\.c\.\d+\) server started/, /\(server\.c\.\d+\) server stopped by/];

const running = new Set();
process.on('exit', () => {
  for (const server of running) server.discard();
});
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => process.exit(128 + os.constants.signals[signal]));
}

function findServer() {
  if (process.env.HTMLPIECES_LIGHTTPD) return process.env.HTMLPIECES_LIGHTTPD;
  const dirs = [...(process.env.PATH ?? '').split(path.delimiter), '/usr/sbin', '/usr/local/sbin'];
  for (const dir of dirs) {
    const candidate = path.join(dir || '.', 'lighttpd');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no lighttpd on PATH or in /usr/sbin (apt-get install lighttpd)');
}

// A port that was free a moment ago; lighttpd may still lose it to another
// program, and then startServer() tries again with a new one.
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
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

const ticks = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout) || 100;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function placeProgram(source, target) {
  try {
    fs.linkSync(source, target);
  } catch {
    fs.copyFileSync(source, target);
    fs.chmodSync(target, 0o755);
  }
}

// Every process under pid, children first found by their parent in /proc.
function descendants(pid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      parents.set(Number(entry), { ppid: Number(fields[1]), state: fields[0], name });
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const queue = [pid];
  while (queue.length) {
    const parent = queue.shift();
    for (const [child, info] of parents) {
      if (info.ppid === parent) {
        found.push({ pid: child, ...info });
        queue.push(child);
      }
    }
  }
  return found;
}

// Processes that run the program under test from this folder, or that work
// in it (a script runs in its own folder, and what it starts inherits that),
// wherever they hang now: one whose parent died is adopted by init, not by
// lighttpd.
function processesOf(folder, program) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const exe = fs.readlinkSync(`/proc/${entry}/exe`);
      const cwd = fs.readlinkSync(`/proc/${entry}/cwd`);
      if (exe === program || cwd === folder || cwd.startsWith(`${folder}/`)) {
        found.push({ pid: Number(entry), exe });
      }
    } catch {
      // gone, or not ours to look at
    }
  }
  return found;
}

class Server {
  constructor(folder, program) {
    this.folder = folder;
    this.program = program;
    this.docroot = path.join(folder, 'root');
    this.state = path.join(folder, 'state');
    this.child = null;
    this.output = '';
  }

  get base() {
    return `http://127.0.0.1:${this.port}`;
  }

  async launch(serverPath) {
    this.port = await freePort();
    this.output = '';
    // What an attempt that lost its port logged is no fault of the pages.
    fs.rmSync(path.join(this.state, 'error.log'), { force: true });
    const env = {
      ...process.env,
      HTMLPIECES_PORT: String(this.port),
      HTMLPIECES_ROOT: this.docroot,
      HTMLPIECES_STATE: this.state,
      HTMLPIECES_SYS: this.program,
    };
    const child = spawn(serverPath, ['-D', '-f', config], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.child = child;
    running.add(this);
    let exited = false;
    child.once('exit', () => {
      exited = true;
      running.delete(this);
    });
    child.stdout.on('data', (chunk) => { this.output += chunk; });
    child.stderr.on('data', (chunk) => { this.output += chunk; });
    // Up once lighttpd has logged its start (it does so when it listens) and
    // the port answers: a port that answers alone may be another program's.
    for (let waited = 0; waited < 5000 && !exited; waited += 20) {
      if (this.logged(notices[0]) && (await canConnect(this.port)) && !exited) return true;
      await sleep(20);
    }
    this.killNow();
    return false;
  }

  killNow() {
    if (this.child && this.child.exitCode === null && this.child.signalCode === null) {
      this.child.kill('SIGKILL');
    }
    running.delete(this);
  }

  // The last resort, when the test process ends with the server still up.
  discard() {
    this.killNow();
    if (process.env.HTMLPIECES_KEEP_TEMP !== '1') {
      fs.rmSync(this.folder, { recursive: true, force: true });
    }
  }

  // Stops the server, waits for it to end, and removes the folder (unless
  // HTMLPIECES_KEEP_TEMP=1, to look at what it left).
  async stop() {
    const child = this.child;
    if (child && child.exitCode === null && child.signalCode === null) {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      const late = await Promise.race([ended.then(() => false), sleep(5000).then(() => true)]);
      if (late) {
        child.kill('SIGKILL');
        await ended;
      }
    }
    running.delete(this);
    if (process.env.HTMLPIECES_KEEP_TEMP === '1') {
      console.log(`# kept ${this.folder}`);
    } else {
      fs.rmSync(this.folder, { recursive: true, force: true });
    }
  }

  errorLog() {
    const log = path.join(this.state, 'error.log');
    return fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
  }

  logged(pattern) {
    return pattern.test(this.errorLog());
  }

  // The error log's lines other than lighttpd's start and stop notices.
  errorLogFaults() {
    return this.errorLog().split('\n').filter((line) => line && !notices.some((re) => re.test(line)));
  }

  // What the scripts and the programs they ran wrote to standard error.
  cgiStderr() {
    const log = path.join(this.state, 'cgi-stderr.log');
    return fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
  }

  // Every process still running on behalf of a request: under lighttpd, or
  // anywhere, running the program from this folder or working in its root.
  leftovers() {
    const under = this.child ? descendants(this.child.pid) : [];
    const pids = new Set(under.map((p) => p.pid));
    const strays = processesOf(this.docroot, this.program).filter((p) => !pids.has(p.pid));
    return [...under.map((p) => `${p.pid} ${p.name} (${p.state})`),
      ...strays.map((p) => `${p.pid} ${p.exe}, not under lighttpd`)];
  }

  // CPU seconds so far of lighttpd itself and of the scripts it has reaped
  // (each with the programs it ran and waited for).
  cpu() {
    const stat = fs.readFileSync(`/proc/${this.child.pid}/stat`, 'latin1');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ').map(Number);
    // utime, stime, cutime and cstime are fields 14 to 17 of the line.
    return { server: (f[11] + f[12]) / ticks, scripts: (f[13] + f[14]) / ticks };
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

// Starts lighttpd for the program at programPath (relative to the project
// root); prepare(docroot) may add files to the copy of the examples first.
export async function startServer(programPath, prepare = () => {}) {
  const serverPath = findServer();
  const check = spawnSync(serverPath, ['-v'], { encoding: 'utf8' });
  if (check.status !== 0) throw new Error(`${serverPath} -v failed: ${check.stderr}`);
  const source = path.resolve(root, programPath);
  if (!fs.existsSync(source)) throw new Error(`program not found: ${source}`);

  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'htmlpieces-cgi-'));
  const server = new Server(folder, path.join(folder, 'bin', 'sys.exe'));
  fs.mkdirSync(path.join(folder, 'bin'));
  fs.mkdirSync(server.state);
  fs.cpSync(examples, server.docroot, { recursive: true });
  fs.copyFileSync(path.join(here, 'empty.cgi'), path.join(server.docroot, 'empty.cgi'));
  placeProgram(source, server.program);
  await prepare(server.docroot);

  for (let attempt = 1; attempt <= 3; attempt += 1) {
    if (await server.launch(serverPath)) return server;
  }
  const output = server.output;
  await server.stop();
  throw new Error(`lighttpd did not start on 127.0.0.1:\n${output}`);
}
