#!/usr/bin/env node
// Renders every original document and its compressed copies in Debian's
// Chromium and reports the copies a reader could tell apart from the
// original: a different rendering mode, title, visible text, element
// geometry or screenshot pixel. Any difference counts; the check does not
// judge whether a difference matters.
//
//   render-check.mjs --orig DIR --set LABEL DIR [--set LABEL DIR]...
//                    [--trade-off LABEL DIR]... [--expect-clean] [--table]
//                    [--jobs N] [--show N] [--force-render] [--chromium PATH]
//   render-check.mjs --selftest [--jobs N] [--chromium PATH]
//
// A document missing from a set's folder was not compressed (the driver
// leaves no output for a non-zero code); it is counted apart from the
// differences. A copy byte-identical to its original is not rendered.
// A --trade-off set comes from options whose purpose is a visible change the
// user chooses: its differences are printed, never judged.
// Exit status: 1 when --expect-clean is given and a copy other than a
// trade-off's differs, or some copy could not be rendered, or when the
// self-test fails; 2 for usage errors.

import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';

const VIEWPORT = { width: 1024, height: 768 };
// Chromium's own services try to reach the network at start-up; this machine
// has none, and the attempts only cost time.
const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  // No name lookups either, should a request ever get past the route below.
  '--host-resolver-rules=MAP * ~NOTFOUND',
];
const DETAIL_LENGTH = 60;

function usage(message) {
  if (message) console.error(`render-check: ${message}`);
  console.error(
    'usage: render-check.mjs --orig DIR --set LABEL DIR [--set LABEL DIR]... ' +
      '[--trade-off LABEL DIR]... [--expect-clean] [--table] [--jobs N] [--show N] ' +
      '[--force-render] [--chromium PATH]\n' +
      '       render-check.mjs --selftest [--jobs N] [--chromium PATH]',
  );
  process.exit(2);
}

function parseArgs(argv) {
  const opts = {
    orig: null,
    sets: [],
    expectClean: false,
    table: false,
    selftest: false,
    forceRender: false,
    jobs: Math.max(2, Math.min(8, os.availableParallelism())),
    show: 10,
    chromium: '/usr/bin/chromium',
  };
  const need = (i, n) => {
    if (i + n >= argv.length) usage(`${argv[i]} needs ${n} value(s)`);
  };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    switch (a) {
      case '--orig': need(i, 1); opts.orig = argv[++i]; break;
      case '--set':
      case '--trade-off':
        need(i, 2);
        opts.sets.push({ label: argv[i + 1], dir: argv[i + 2], tradeOff: a === '--trade-off' });
        i += 2;
        break;
      case '--expect-clean': opts.expectClean = true; break;
      case '--table': opts.table = true; break;
      case '--selftest': opts.selftest = true; break;
      case '--force-render': opts.forceRender = true; break;
      case '--jobs': need(i, 1); opts.jobs = Number(argv[++i]); break;
      case '--show': need(i, 1); opts.show = Number(argv[++i]); break;
      case '--chromium': need(i, 1); opts.chromium = argv[++i]; break;
      default: usage(`unknown argument ${a}`);
    }
  }
  if (!Number.isInteger(opts.jobs) || opts.jobs < 1) usage('--jobs needs a positive number');
  if (!Number.isInteger(opts.show) || opts.show < 0) usage('--show needs a number');
  if (!opts.selftest && (!opts.orig || opts.sets.length === 0)) usage('--orig and --set are needed');
  return opts;
}

// Same order as the driver's listing: regular files by byte order, hidden
// files left out.
function listDocuments(dir) {
  return fs
    .readdirSync(dir, { withFileTypes: true })
    .filter((e) => e.isFile() && !e.name.startsWith('.'))
    .map((e) => e.name)
    .sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
}

function readIfExists(file) {
  try {
    return fs.readFileSync(file);
  } catch (e) {
    if (e.code === 'ENOENT') return null;
    throw e;
  }
}

// --- Rendering -------------------------------------------------------------

// Collected in the page: everything but the pixels.
function pageFacts() {
  const boxes = [];
  for (const el of document.getElementsByTagName('*')) {
    // An element without a layout box (META, TITLE, anything not displayed)
    // shows nothing; what it does to others shows in their boxes, the text
    // and the pixels.
    if (el.getClientRects().length === 0) continue;
    const b = el.getBoundingClientRect();
    const x = Math.round(b.x + window.scrollX);
    const y = Math.round(b.y + window.scrollY);
    boxes.push(`${el.tagName} ${x},${y},${Math.round(b.width)},${Math.round(b.height)}`);
  }
  return {
    compatMode: document.compatMode,
    title: document.title,
    text: document.body ? document.body.innerText : null,
    boxes,
  };
}

// Each worker keeps one page and loads document after document into it: a
// fresh page costs a renderer process, several times the rendering itself.
// Nothing of one document carries over into what the next one shows; the
// self-test checks that for visited links, the one state that could.
async function newPage(context) {
  const page = await context.newPage();
  page.blocked = 0;
  await page.route(
    (url) => url.protocol !== 'file:',
    (route) => {
      ++page.blocked;
      return route.abort();
    },
  );
  return page;
}

async function openTab(browser) {
  const context = await browser.newContext({
    javaScriptEnabled: false,
    viewport: VIEWPORT,
    deviceScaleFactor: 1,
    colorScheme: 'light',
    locale: 'en-US',
    timezoneId: 'UTC',
    reducedMotion: 'reduce',
  });
  return { context, page: await newPage(context) };
}

async function renderOnce(page, file) {
  const blockedBefore = page.blocked;
  await page.goto(pathToFileURL(file).href, { waitUntil: 'load', timeout: 60000 });
  const facts = await page.evaluate(pageFacts);
  facts.png = await page.screenshot({
    fullPage: true,
    animations: 'disabled',
    caret: 'hide',
    timeout: 60000,
  });
  facts.blocked = page.blocked - blockedBefore;
  return facts;
}

async function render(tab, file) {
  try {
    return await renderOnce(tab.page, file);
  } catch {
    // One retry, in a new page in case the old one crashed: a document that
    // fails twice is reported, not guessed at.
    await tab.page.close().catch(() => {});
    tab.page = await newPage(tab.context);
    return await renderOnce(tab.page, file);
  }
}

function launch(opts) {
  return chromium.launch({ executablePath: opts.chromium, headless: true, args: CHROMIUM_ARGS });
}

// --- Comparison ------------------------------------------------------------

function clip(s) {
  return JSON.stringify(s.length > DETAIL_LENGTH ? `${s.slice(0, DETAIL_LENGTH)}…` : s);
}

function textDifference(a, b) {
  if (a === b) return null;
  if (a === null || b === null) return `body ${a === null ? 'missing' : 'present'} vs ${b === null ? 'missing' : 'present'}`;
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) ++i;
  const from = Math.max(0, i - 15);
  return `text at ${i}: ${clip(a.slice(from, i + 30))} vs ${clip(b.slice(from, i + 30))}`;
}

// Boxes are "TAG x,y,w,h". A first-difference position alone would blame
// every element after one inserted META, so the report says which element
// kinds were gained or lost, and then the first element that moved among the
// kinds whose number did not change.
// Only the geometry decides: a tag renamed to one that lays out the same
// (STRONG to B) is no difference a reader sees.
function geometry(box) {
  return box.slice(box.indexOf(' ') + 1);
}

function boxDifference(a, b) {
  if (a.length === b.length && a.every((box, i) => geometry(box) === geometry(b[i]))) return null;
  const byTag = (list) => {
    const groups = new Map();
    for (const box of list) {
      const tag = box.slice(0, box.indexOf(' '));
      if (!groups.has(tag)) groups.set(tag, []);
      groups.get(tag).push(box);
    }
    return groups;
  };
  const ga = byTag(a);
  const gb = byTag(b);
  const found = [];
  const counts = [];
  for (const tag of new Set([...ga.keys(), ...gb.keys()])) {
    const na = ga.get(tag)?.length ?? 0;
    const nb = gb.get(tag)?.length ?? 0;
    if (na !== nb) counts.push(`${tag} ${na}->${nb}`);
  }
  if (counts.length) {
    const more = counts.length > 4 ? `, ${counts.length - 4} more kinds` : '';
    found.push(`elements ${counts.slice(0, 4).join(', ')}${more}`);
  }
  const seen = new Map();
  for (const box of a) {
    const tag = box.slice(0, box.indexOf(' '));
    const k = seen.get(tag) ?? 0;
    seen.set(tag, k + 1);
    if (ga.get(tag).length !== (gb.get(tag)?.length ?? 0)) continue;
    const other = gb.get(tag)[k];
    if (box !== other) {
      found.push(`moved: ${box} vs ${other}`);
      break;
    }
  }
  if (found.length === 0) {
    const i = a.findIndex((box, n) => box !== b[n]);
    found.push(`element order at #${i}: ${a[i]} vs ${b[i]}`);
  }
  return found.join('; ');
}

// Width and height from the PNG header: a long page decodes to hundreds of
// megabytes, which a size difference alone need not cost.
function pngSize(png) {
  return `${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`;
}

function pixelDifference(pngA, pngB) {
  if (pngA.equals(pngB)) return null;
  if (pngSize(pngA) !== pngSize(pngB)) return `screenshot ${pngSize(pngA)} vs ${pngSize(pngB)}`;
  const a = PNG.sync.read(pngA);
  const b = PNG.sync.read(pngB);
  let count = 0;
  let first = -1;
  for (let p = 0; p < a.data.length; p += 4) {
    if (a.data.readUInt32BE(p) !== b.data.readUInt32BE(p)) {
      if (first < 0) first = p / 4;
      ++count;
    }
  }
  if (count === 0) return null;  // same pixels, different encoding
  return `${count} pixels differ, first at ${first % a.width},${Math.floor(first / a.width)}`;
}

// The differences, most telling first; empty when a reader sees the same.
function compare(a, b) {
  const found = [];
  if (a.compatMode !== b.compatMode) found.push(`compatMode ${a.compatMode} vs ${b.compatMode}`);
  if (a.title !== b.title) found.push(`title ${clip(a.title)} vs ${clip(b.title)}`);
  const text = textDifference(a.text, b.text);
  if (text) found.push(text);
  const box = boxDifference(a.boxes, b.boxes);
  if (box) found.push(box);
  const pixels = pixelDifference(a.png, b.png);
  if (pixels) found.push(pixels);
  return found;
}

// --- Running ---------------------------------------------------------------

// Checks one document against every set. The original is rendered once, and
// copies with the same bytes in several sets share one rendering.
async function checkDocument(tab, opts, name) {
  const origFile = path.join(opts.orig, name);
  const origBytes = fs.readFileSync(origFile);
  let origRender = null;
  const renders = new Map();
  const outcome = [];
  for (const set of opts.sets) {
    const compFile = path.join(set.dir, name);
    const compBytes = readIfExists(compFile);
    const sizes = { before: origBytes.length, after: compBytes ? compBytes.length : null };
    if (compBytes === null) {
      outcome.push({ status: 'not-compressed', sizes });
      continue;
    }
    if (!opts.forceRender && compBytes.equals(origBytes)) {
      outcome.push({ status: 'identical', sizes });
      continue;
    }
    try {
      origRender ??= await render(tab, origFile);
      const key = crypto.createHash('sha256').update(compBytes).digest('hex');
      if (!renders.has(key)) renders.set(key, await render(tab, compFile));
      const found = compare(origRender, renders.get(key));
      outcome.push({ status: found.length ? 'differ' : 'same', found, sizes });
    } catch (e) {
      outcome.push({ status: 'error', found: [String(e.message).split('\n')[0]], sizes });
    }
  }
  return outcome;
}

// Each worker drives a browser of its own: one browser serialises much of
// its pages' work, so more pages in one browser hardly go faster.
async function runAll(opts, names) {
  const results = new Array(names.length);
  let next = 0;
  let done = 0;
  const started = Date.now();
  const worker = async () => {
    const browser = await launch(opts);
    try {
      const tab = await openTab(browser);
      while (next < names.length) {
        const i = next++;
        results[i] = await checkDocument(tab, opts, names[i]);
        if (++done % 100 === 0) {
          const seconds = ((Date.now() - started) / 1000).toFixed(0);
          console.error(`  ${done}/${names.length} documents (${seconds} s)`);
        }
      }
    } finally {
      await browser.close();
    }
  };
  await Promise.all(Array.from({ length: Math.min(opts.jobs, names.length) }, worker));

  // A page that could not be rendered while all workers were busy (a long
  // page's screenshot on a loaded machine) is tried once more with the
  // browser to itself; only what fails then too is reported.
  const again = names.map((_, i) => i).filter((i) => results[i].some((o) => o.status === 'error'));
  if (again.length > 0) {
    const browser = await launch(opts);
    try {
      const tab = await openTab(browser);
      for (const i of again) {
        console.error(`  again, alone: ${names[i]}`);
        results[i] = await checkDocument(tab, opts, names[i]);
      }
    } finally {
      await browser.close();
    }
  }
  return results;
}

function summarize(opts, names, results) {
  return opts.sets.map((set, s) => {
    const sum = {
      label: set.label, tradeOff: set.tradeOff, documents: names.length, 'not-compressed': 0, identical: 0,
      same: 0, differ: 0, error: 0, before: 0, after: 0, listed: [],
    };
    names.forEach((name, d) => {
      const r = results[d][s];
      ++sum[r.status];
      if (r.sizes.after !== null) {
        sum.before += r.sizes.before;
        sum.after += r.sizes.after;
      }
      if (r.status === 'differ' || r.status === 'error') sum.listed.push({ name, ...r });
    });
    return sum;
  });
}

function percentSaved(sum) {
  return sum.before === 0 ? 0 : (100 * (sum.before - sum.after)) / sum.before;
}

function printSummary(opts, sums) {
  for (const sum of sums) {
    const compressed = sum.documents - sum['not-compressed'];
    console.log(
      `[${sum.label}] ${sum.documents} documents: ${compressed} compressed, ` +
        `${sum['not-compressed']} not compressed; ${sum.identical} byte-identical, ` +
        `${sum.same} render the same, ${sum.differ} differ, ${sum.error} not rendered; ` +
        `${sum.before} -> ${sum.after} bytes (${percentSaved(sum).toFixed(1)}% saved)`,
    );
    for (const item of sum.listed.slice(0, opts.show)) {
      const what = item.status === 'error' ? 'NOT RENDERED' : 'DIFFERS';
      console.log(`  ${what} ${item.name}: ${item.found.join('; ')}`);
    }
    if (sum.listed.length > opts.show) console.log(`  ... and ${sum.listed.length - opts.show} more`);
  }
  if (opts.table) {
    const width = Math.max(3, ...sums.map((s) => s.label.length));
    const row = (cells) => cells.map((c, i) => (i === 0 ? String(c).padEnd(width) : String(c).padStart(12))).join(' ');
    console.log('');
    console.log(row(['run', 'compressed', 'not compr.', 'identical', 'same', 'differ', 'not rendered', 'saved',
      'differences']));
    for (const s of sums) {
      console.log(row([s.label, s.documents - s['not-compressed'], s['not-compressed'], s.identical,
        s.same, s.differ, s.error, `${percentSaved(s).toFixed(1)}%`, s.tradeOff ? 'trade-off' : 'must be 0']));
    }
  }
}

// --- Self-test -------------------------------------------------------------

// Pairs whose verdict is known: the check must find each change a reader
// would see, through each of its measures, and nothing where there is none.
const SELFTEST_CASES = [
  { name: 'space-removed.html', orig: '<p>hello world</p>', comp: '<p>helloworld</p>', expect: 'differ' },
  { name: 'p-to-div.html', orig: '<p>one</p><p>two</p>', comp: '<p>one</p><div>two</div>', expect: 'differ' },
  { name: 'colour.html', orig: '<font color=red>x</font>', comp: '<font color=blue>x</font>', expect: 'differ' },
  { name: 'doctype.html', orig: '<!DOCTYPE html><p>x</p>', comp: '<p>x</p>', expect: 'differ' },
  { name: 'title.html', orig: '<title>a</title><p>x</p>', comp: '<title>b</title><p>x</p>', expect: 'differ' },
  // A META draws nothing, and a renamed tag that lays out the same is no change.
  {
    name: 'head-meta.html',
    orig: '<head><title>t</title></head><p>x</p>',
    comp: '<head><meta name="a" content="b"><title>t</title></head><p>x</p>',
    expect: 'same',
  },
  { name: 'strong-to-b.html', orig: '<p><strong>x</strong> y</p>', comp: '<p><B>x</B> y</p>', expect: 'same' },
  // An empty anchor has a box of its own: removing it breaks links to it.
  { name: 'anchor.html', orig: '<p><a name="x"></a>text</p>', comp: '<p>text</p>', expect: 'differ' },
  { name: 'hidden.html', orig: '<p>x</p><div style="display:none">h</div>', comp: '<p>x</p>', expect: 'same' },
  { name: 'identical.html', orig: '<p>same</p>', comp: '<p>same</p>', expect: 'identical' },
  { name: 'tag-case.html', orig: '<P>x</P>', comp: '<p>x</p>', expect: 'same' },
  { name: 'blanks.html', orig: '<p>hello   \n  world</p>', comp: '<p>hello world</p>', expect: 'same' },
  // With scripts off the script writes nothing, so both show "a".
  {
    name: 'script-off.html',
    orig: '<p>a<script>document.write("b")</script></p>',
    comp: '<p>a<script></script></p>',
    expect: 'same',
  },
  // A request that leaves the machine is refused, not waited for.
  {
    name: 'network-off.html',
    orig: '<p>x<img src="http://192.0.2.1/a.png" alt=""></p>',
    comp: '<p>x<img src="http://192.0.2.1/a.png" alt=""></p>\n',
    expect: 'same',
  },
  { name: 'not-compressed.html', orig: '<p>x</p>', comp: null, expect: 'not-compressed' },
];

// Checks of the rendering itself, in one page as a worker uses it.
async function selftestBrowser(opts, dir) {
  const checks = [];
  const browser = await launch(opts);
  try {
    const tab = await openTab(browser);
    // The route must turn the remote image away itself.
    const facts = await render(tab, path.join(dir, 'orig', 'network-off.html'));
    checks.push({ ok: facts.blocked === 1, what: `network-off.html: ${facts.blocked} request(s) refused, expected 1` });
    // A link to a page the worker loaded before must look as it did before.
    const source = path.join(dir, 'visited-source.html');
    const target = path.join(dir, 'visited-target.html');
    fs.writeFileSync(source, '<body link="#0000ff" vlink="#ff0000"><a href="visited-target.html">link</a>');
    fs.writeFileSync(target, '<p>target</p>');
    const before = await render(tab, source);
    await render(tab, target);
    const after = await render(tab, source);
    const same = before.png.equals(after.png);
    checks.push({ ok: same, what: `visited link: ${same ? 'unchanged' : 'repainted'}, expected unchanged` });
  } finally {
    await browser.close();
  }
  return checks;
}

async function selftest(opts) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'render-selftest-'));
  try {
    const orig = path.join(dir, 'orig');
    const comp = path.join(dir, 'comp');
    fs.mkdirSync(orig);
    fs.mkdirSync(comp);
    for (const c of SELFTEST_CASES) {
      fs.writeFileSync(path.join(orig, c.name), c.orig);
      if (c.comp !== null) fs.writeFileSync(path.join(comp, c.name), c.comp);
    }
    const run = { ...opts, orig, sets: [{ label: 'selftest', dir: comp }], forceRender: false };
    const names = SELFTEST_CASES.map((c) => c.name);
    const results = await runAll(run, names);
    const checks = names.map((name, i) => {
      const got = results[i][0];
      const want = SELFTEST_CASES[i].expect;
      const detail = got.found && got.found.length ? ` (${got.found.join('; ')})` : '';
      return { ok: got.status === want, what: `${name}: ${got.status}, expected ${want}${detail}` };
    });
    checks.push(...(await selftestBrowser(opts, dir)));
    for (const c of checks) console.log(`  ${c.ok ? 'ok  ' : 'FAIL'} ${c.what}`);
    const failed = checks.filter((c) => !c.ok).length;
    console.log(`selftest: ${checks.length - failed} passed, ${failed} failed`);
    return failed === 0;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// --- Main --------------------------------------------------------------------

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  if (!fs.existsSync(opts.chromium)) usage(`no browser at ${opts.chromium}`);
  if (opts.selftest) {
    process.exitCode = (await selftest(opts)) ? 0 : 1;
    return;
  }
  for (const dir of [opts.orig, ...opts.sets.map((s) => s.dir)]) {
    if (!fs.statSync(dir, { throwIfNoEntry: false })?.isDirectory()) usage(`no such folder: ${dir}`);
  }
  const names = listDocuments(opts.orig);
  const started = Date.now();
  const results = await runAll(opts, names);
  const sums = summarize(opts, names, results);
  printSummary(opts, sums);
  console.log(`render check: ${((Date.now() - started) / 1000).toFixed(1)} s, ${opts.jobs} at once`);
  const dirty = sums.some((s) => (s.differ > 0 && !s.tradeOff) || s.error > 0);
  process.exitCode = opts.expectClean && dirty ? 1 : 0;
}

main().catch((e) => {
  console.error(`render-check: ${e.stack || e}`);
  process.exit(2);
});
