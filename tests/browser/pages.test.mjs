// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Loads pages written by the built program in headless Chromium and checks what
// a browser makes of them: refreshes that arrive, SELECT options, a Shift_JIS
// head that decodes the Japanese labels, and file text inside its PRE.
//
// The program's raw bytes are served through page.route (no server, no port):
// setContent() takes a string and would garble the Shift_JIS bytes.
//
//   HTMLPIECES_PROGRAM         the program to run; a relative path is taken from
//                              the project root (default build/release/sys.exe)
//   HTMLPIECES_CHROMIUM        the browser (or CHROMIUM_PATH; default: the first
//                              chromium, chromium-browser or google-chrome on PATH)
//   HTMLPIECES_SKIP_BROWSER=1  skip, loudly, when no browser is found

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bounded, browserPath, closePage, launchBrowser } from './browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const origin = 'http://htmlpieces.test';
const timeouts = {
  launch: 30_000, action: 10_000, refreshMargin: 3_000, close: 5_000, test: 30_000,
};

const skipBrowser = !browserPath && process.env.HTMLPIECES_SKIP_BROWSER === '1';
if (skipBrowser) {
  const bar = '!'.repeat(72);
  console.log(`${bar}\n!! NO BROWSER FOUND: the browser tests are SKIPPED ` +
    `(HTMLPIECES_SKIP_BROWSER=1)\n${bar}`);
}

// The program only runs under an accepted file name, so it runs as a hard link
// (or a copy) named sys.exe inside the temporary folder, which is also its cwd.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'htmlpieces-browser-'));
const program = path.join(work, 'sys.exe');

// Runs one command; returns its standard output as a Buffer, the page's raw bytes.
function run(...args) {
  const result = spawnSync(program, args, { cwd: work, stdio: ['ignore', 'pipe', 'pipe'],
    timeout: 10_000 });
  const what = `sys.exe ${args.join(' ')}`;
  assert.equal(result.error, undefined, `${what}: ${result.error}`);
  assert.equal(result.status, 0, `${what}: exit status`);
  assert.equal(result.stderr.length, 0, `${what}: standard error: ${result.stderr}`);
  return result.stdout;
}

// Writes a page into the temporary folder and returns the address it is served at.
function writePage(name, bytes) {
  fs.writeFileSync(path.join(work, name), bytes);
  return `${origin}/${name}`;
}

const targetHtml = Buffer.from(
  '<!DOCTYPE html><html><head><title>Target</title></head><body>arrived</body></html>');

let browser;
let context;

before(async () => {
  const source = path.resolve(root, process.env.HTMLPIECES_PROGRAM || 'build/release/sys.exe');
  assert.ok(fs.existsSync(source), `program not found: ${source} (set HTMLPIECES_PROGRAM)`);
  try {
    fs.linkSync(source, program);
  } catch {
    fs.copyFileSync(source, program);
    fs.chmodSync(program, 0o755);
  }
  if (skipBrowser) return;
  assert.ok(browserPath,
    'no chromium on PATH and HTMLPIECES_CHROMIUM unset; install chromium ' +
    '(apt-get install chromium) or set HTMLPIECES_SKIP_BROWSER=1 to skip');
  browser = await launchBrowser(timeouts.launch);
  context = await browser.newContext();
  context.setDefaultTimeout(timeouts.action);
  context.setDefaultNavigationTimeout(timeouts.action);
  // Every request is answered from the temporary folder; nothing reaches a network.
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    const file = path.join(work, decodeURIComponent(url.pathname));
    if (url.origin !== origin || !file.startsWith(work) || !fs.existsSync(file)) {
      await route.fulfill({ status: 404, contentType: 'text/plain', body: 'not found' });
      return;
    }
    // No charset in the header: the page's own META names it.
    await route.fulfill({ status: 200, contentType: 'text/html', body: fs.readFileSync(file) });
  });
});

after(async () => {
  fs.rmSync(work, { recursive: true, force: true });
  if (browser) await bounded(browser.close(), timeouts.close * 2, 'browser.close');
});

const fixtureText = 'Hello from a file.\n日本語の行\n  indented & more\n';

const bound = { timeout: timeouts.test };

describe('pages in a browser', { skip: skipBrowser && 'no browser', timeout: 200_000 }, () => {
  // Loads a refresh page and waits until the browser has moved to its target.
  async function expectRefresh(url, delaySeconds, target) {
    const page = await context.newPage();
    try {
      const started = Date.now();
      const arrived = page.waitForURL(target, {
        timeout: delaySeconds * 1000 + timeouts.refreshMargin,
        waitUntil: 'load',
      });
      await page.goto(url, { waitUntil: 'commit' });
      await arrived;
      const elapsed = Date.now() - started;
      assert.equal(await page.title(), 'Target');
      return { page, elapsed };
    } catch (error) {
      await closePage(page);
      throw error;
    }
  }

  test('page-ref refreshes at once', bound, async () => {
    writePage('target0.html', targetHtml);
    const url = writePage('ref0.html', run('page-ref', 'target0.html'));
    const { page, elapsed } = await expectRefresh(url, 0, `${origin}/target0.html`);
    await closePage(page);
    assert.ok(elapsed < timeouts.refreshMargin, `took ${elapsed} ms`);
  });

  test('page-ref with a delay of 1 shows its message, then refreshes', bound, async () => {
    writePage('target1.html', targetHtml);
    const url = writePage('ref1.html', run('page-ref', 'target1.html', '1', 'Moving on'));
    const page = await context.newPage();
    try {
      const started = Date.now();
      await page.goto(url, { waitUntil: 'load' });
      assert.equal(await page.title(), 'Reflesh');
      assert.equal(await page.locator('div[align="center"] > p').textContent(), 'Moving on');
      await page.waitForURL(`${origin}/target1.html`, { timeout: 1000 + timeouts.refreshMargin });
      const elapsed = Date.now() - started;
      assert.ok(elapsed >= 900, `refreshed after ${elapsed} ms, before its 1 s delay`);
    } finally {
      await closePage(page);
    }
  });

  test('page-ref2 shows the file inside its PRE, then refreshes', bound, async () => {
    fs.writeFileSync(path.join(work, 'note.txt'), fixtureText);
    writePage('target2.html', targetHtml);
    const url = writePage('ref2.html', run('page-ref2', 'target2.html', '1', 'note.txt'));
    const page = await context.newPage();
    try {
      await page.goto(url, { waitUntil: 'load' });
      assert.equal(await page.evaluate(() => document.characterSet), 'UTF-8');
      assert.equal(await page.locator('pre').textContent(), fixtureText);
      await page.waitForURL(`${origin}/target2.html`, { timeout: 1000 + timeouts.refreshMargin });
    } finally {
      await closePage(page);
    }
  });

  test('file shows the fixture text inside its PRE, markup in it not escaped', bound, async () => {
    fs.writeFileSync(path.join(work, 'marked.txt'), 'plain <b>bold</b> line\n');
    fs.writeFileSync(path.join(work, 'note.txt'), fixtureText);
    const page = await context.newPage();
    try {
      await page.goto(writePage('file.html', run('file', 'Notes', 'UTF-8', 'note.txt')));
      assert.equal(await page.title(), 'Notes');
      // The parser drops the line end right after <PRE>, so the text is the file's.
      assert.equal(await page.locator('div[align="center"] > pre').textContent(), fixtureText);

      await page.goto(writePage('marked.html', run('file', 'Marked', 'UTF-8', 'marked.txt')));
      assert.equal(await page.locator('pre > b').textContent(), 'bold');
    } finally {
      await closePage(page);
    }
  });

  test('sel_td is a SELECT named td with the TD attribute names', bound, async () => {
    const tdNames = ['COLSPAN', 'ROWSPAN', 'HEADERS', 'SCOPE', 'ABBR', 'AXIS', 'BORDERCOLOR',
      'BORDERCOLORDARK', 'BORDERCOLORLIGHT', 'BACKGROUND', 'BGCOLOR', 'ALIGN', 'VALIGN', 'HEIGHT',
      'WIDTH', 'NOWRAP', 'CHAR', 'CHAROFF'];
    const page = await context.newPage();
    try {
      await page.goto(writePage('sel_td.html', run('sel_td')));
      const select = await page.locator('select').evaluateAll((els) =>
        els.map((s) => ({ name: s.name, size: s.size,
          options: [...s.options].map((o) => [o.value, o.text]) })));
      assert.deepEqual(select, [{
        name: 'td', size: 1, options: ['---', ...tdNames].map((n) => [n, n]) }]);
    } finally {
      await closePage(page);
    }
  });

  test('txtdec labels decode under a Shift_JIS head', bound, async () => {
    const values = ['none', 'underline', 'overline', 'line-through', 'underline solid',
      'underline double', 'underline dotted', 'underline dashed', 'underline wavy',
      'underline red', 'blink'];
    const labels = ['線無し', '下線', '上線', '打ち消し線', '下線・実線', '下線・二重線',
      '下線・点線', '下線・破線', '下線・波線', '下線・赤', 'ブリンク'];
    const bytes = Buffer.concat([
      run('header', 'Decorations', 'Shift_JIS'), run('body'), run('list', 'txtdec')]);
    const page = await context.newPage();
    try {
      await page.goto(writePage('txtdec.html', bytes));
      assert.equal(await page.evaluate(() => document.characterSet), 'Shift_JIS');
      assert.equal(await page.title(), 'Decorations');
      const got = await page.locator('body select[name="txtdec"] option').evaluateAll((els) =>
        els.map((o) => [o.value, o.text]));
      assert.deepEqual(got, values.map((v, i) => [v, labels[i]]));
    } finally {
      await closePage(page);
    }
  });
});
