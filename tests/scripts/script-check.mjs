// Compresses documents with brevix_driver and checks their SCRIPT blocks:
// every block that is valid JavaScript before compression must still be
// valid after it (node's own parser, vm.Script), and must still be the same
// program (acorn's syntax tree, positions left out).
//
//   script-check.mjs --driver PATH [--preset maximum|safe|off] [--option KEY[=VALUE]]...
//                    [--max N] [--show N] SOURCE...
//
// SOURCE is a file or a folder (searched recursively). .html and .htm files
// are documents; a .js file becomes a document holding it in one SCRIPT
// block (files that hold "</script", "<%" or "<style" are left out: the
// document would not hold one script). --max N takes at most N documents
// of each SOURCE, spread evenly. Exit status 1 when a block broke or changed.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';

import * as acorn from 'acorn';

function usage(message) {
  if (message) console.error(`script-check: ${message}`);
  console.error(
    'usage: script-check.mjs --driver PATH [--preset P] [--option KEY[=VALUE]]... ' +
      '[--max N] [--show N] SOURCE...',
  );
  process.exit(2);
}

function parseArgs(argv) {
  const opts = { driver: '', preset: 'maximum', options: [], max: 0, show: 5, sources: [] };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) usage(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--driver') opts.driver = value();
    else if (a === '--preset') opts.preset = value();
    else if (a === '--option') opts.options.push(value());
    else if (a === '--max') opts.max = Number(value());
    else if (a === '--show') opts.show = Number(value());
    else if (a.startsWith('--')) usage(`unknown option ${a}`);
    else opts.sources.push(a);
  }
  if (!opts.driver || opts.sources.length === 0) usage();
  return opts;
}

function listFiles(source) {
  const stat = fs.statSync(source);
  if (stat.isFile()) return [source];
  const files = [];
  for (const entry of fs.readdirSync(source, { withFileTypes: true })) {
    const full = path.join(source, entry.name);
    if (entry.isDirectory()) files.push(...listFiles(full));
    else if (/\.(html?|js)$/i.test(entry.name)) files.push(full);
  }
  return files.sort();
}

function spread(files, max) {
  if (!max || files.length <= max) return files;
  const step = files.length / max;
  return Array.from({ length: max }, (_, k) => files[Math.floor(k * step)]);
}

// Documents as the driver gets them: name -> text (latin1 keeps every byte).
function collectDocuments(opts) {
  const docs = new Map();
  let skipped = 0;
  for (const source of opts.sources) {
    for (const file of spread(listFiles(source), opts.max)) {
      let text = fs.readFileSync(file, 'latin1');
      if (file.endsWith('.js')) {
        if (/<\/script|<%|<style/i.test(text)) {
          ++skipped;
          continue;
        }
        text = `<html><body><script>\n${text}\n</script></body></html>\n`;
      }
      const name = `${String(docs.size).padStart(5, '0')}__${path.basename(file)}`;
      docs.set(name.replace(/\.js$/, '.html'), { file, text });
    }
  }
  return { docs, skipped };
}

// The SCRIPT blocks as a browser's tokenizer cuts them.
function scriptBlocks(html) {
  const lower = html.toLowerCase();
  const blocks = [];
  let at = 0;
  for (;;) {
    const open = lower.indexOf('<script', at);
    if (open < 0) break;
    const after = lower[open + 7];
    if (after !== undefined && !/[\s>/]/.test(after)) {
      at = open + 7;
      continue;
    }
    let end = open + 7;
    let quote = '';
    for (; end < html.length; ++end) {
      const c = html[end];
      if (quote) {
        if (c === quote) quote = '';
      } else if ((c === '"' || c === "'") && /=\s*$/.test(html.slice(Math.max(open, end - 8), end))) {
        quote = c;
      } else if (c === '>') {
        break;
      }
    }
    if (end >= html.length) break;
    const close = lower.indexOf('</script', end + 1);
    if (close < 0) break;
    blocks.push({ tag: html.slice(open, end + 1), code: html.slice(end + 1, close) });
    at = close + 8;
  }
  return blocks;
}

function attribute(tag, name) {
  const m = new RegExp(`\\s${name}\\s*=\\s*("([^"]*)"|'([^']*)'|([^\\s>]*))`, 'i').exec(tag);
  return m ? (m[2] ?? m[3] ?? m[4] ?? '') : null;
}

// Whether a browser runs the block as a classic script.
function isJavaScript(tag) {
  const type = attribute(tag, 'type');
  if (type !== null && type.trim() !== '') return /(java|ecma|j|live)script/i.test(type);
  const language = attribute(tag, 'language');
  if (language !== null && language.trim() !== '') return /(java|ecma|j|live)script/i.test(language);
  return true;
}

function compiles(code) {
  try {
    new vm.Script(code);
    return true;
  } catch {
    return false;
  }
}

// The program without positions; null when acorn cannot read it.
function program(code) {
  try {
    const ast = acorn.parse(code, {
      ecmaVersion: 'latest',
      sourceType: 'script',
      allowHashBang: true,
      allowReturnOutsideFunction: true,
    });
    return JSON.stringify(ast, (key, value) => (key === 'start' || key === 'end' ? undefined : value));
  } catch {
    return null;
  }
}

function firstDifference(a, b) {
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) ++i;
  const clip = (s) => JSON.stringify(s.slice(Math.max(0, i - 60), i + 60));
  return `at ${i}:\n      before ${clip(a)}\n      after  ${clip(b)}`;
}

function main() {
  const opts = parseArgs(process.argv.slice(2));
  const { docs, skipped } = collectDocuments(opts);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'script-check-'));
  try {
    const inDir = path.join(work, 'in');
    const outDir = path.join(work, 'out');
    fs.mkdirSync(inDir);
    for (const [name, doc] of docs) fs.writeFileSync(path.join(inDir, name), doc.text, 'latin1');
    const args = ['--preset', opts.preset];
    for (const o of opts.options) args.push('--option', o);
    execFileSync(opts.driver, [...args, inDir, outDir], { stdio: ['ignore', 'ignore', 'inherit'] });

    const n = { docs: docs.size, refused: 0, mismatched: 0, blocks: 0, valid: 0, changed: 0 };
    n.broken = 0;
    n.unread = 0;
    n.differentProgram = 0;
    const failures = [];
    for (const [name, doc] of docs) {
      const outFile = path.join(outDir, name);
      if (!fs.existsSync(outFile)) {
        ++n.refused;
        continue;
      }
      const before = scriptBlocks(doc.text);
      const after = scriptBlocks(fs.readFileSync(outFile, 'latin1'));
      if (before.length !== after.length) {
        ++n.mismatched;
        failures.push(`${doc.file}: ${before.length} SCRIPT blocks before, ${after.length} after`);
        continue;
      }
      before.forEach((b, k) => {
        ++n.blocks;
        if (!isJavaScript(b.tag) || !compiles(b.code)) return;
        ++n.valid;
        const a = after[k];
        if (a.code === b.code) return;
        ++n.changed;
        const where = `${doc.file}: block ${k + 1}`;
        if (!compiles(a.code)) {
          ++n.broken;
          failures.push(`${where} no longer compiles ${firstDifference(b.code, a.code)}`);
          return;
        }
        const pb = program(b.code);
        if (pb === null) {
          ++n.unread;
          return;
        }
        if (program(a.code) !== pb) {
          ++n.differentProgram;
          failures.push(`${where} is another program now ${firstDifference(b.code, a.code)}`);
        }
      });
    }
    for (const f of failures.slice(0, opts.show)) console.log(`  ${f}`);
    if (failures.length > opts.show) console.log(`  ... ${failures.length - opts.show} more`);
    console.log(
      `script check [preset ${opts.preset}${opts.options.map((o) => ` +${o}`).join('')}]: ` +
        `${n.docs} documents (${skipped} script files left out, ${n.refused} refused by the ` +
        `engine, ${n.mismatched} with another number of SCRIPT blocks), ${n.blocks} SCRIPT ` +
        `blocks, ${n.valid} valid JavaScript, ${n.changed} of them changed: ${n.broken} no ` +
        `longer valid, ${n.differentProgram} another program, ${n.unread} not readable by acorn`,
    );
    console.log(`${n.changed - n.broken - n.differentProgram} passed, ${n.broken + n.differentProgram + n.mismatched} failed`);
    process.exitCode = failures.length > 0 ? 1 : 0;
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main();
