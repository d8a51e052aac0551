// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// What the browser tests share: finding Debian's chromium and launching it
// headless, with every wait bounded.
//
//   HTMLPIECES_CHROMIUM        the browser (or CHROMIUM_PATH; default: the first
//                              chromium, chromium-browser or google-chrome on PATH)

import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';

function findOnPath(names) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir || '.', name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        if (fs.statSync(candidate).isFile()) return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}

export const browserPath =
  process.env.HTMLPIECES_CHROMIUM ||
  process.env.CHROMIUM_PATH ||
  findOnPath(['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']);

// Resolves with the promise, or rejects once ms have passed.  Closing a page
// while one of its refreshes is under way can wait forever, and a page that
// refreshes to itself never settles, so no browser call is left unbounded.
export function bounded(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// Closes a page; one that does not close in time is left to browser.close().
export async function closePage(page, ms = 5000) {
  await bounded(page.close(), ms, 'page.close').catch((error) => {
    console.log(`# ${error.message}`);
  });
}

export function launchBrowser(timeout) {
  return chromium.launch({
    executablePath: browserPath,
    headless: true,
    timeout,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}
