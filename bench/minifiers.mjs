// Times two npm HTML minifiers over the same folder of pages as
// corpus_throughput, in the same way: all pages in memory, several rounds.
// Usage: node minifiers.mjs FOLDER [ROUNDS [NAME...]]: with names, only
// those minifiers.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import minifyHtml from "@minify-html/node";
import { minify as terser } from "html-minifier-terser";

const folder = process.argv[2];
const rounds = Number(process.argv[3] ?? 5);
const only = process.argv.slice(4);
const names = readdirSync(folder).filter((n) => /\.html?$/i.test(n)).sort();
// The pages are 8-bit text of unknown charset: latin1 keeps every byte.
const pages = names.map((n) => readFileSync(join(folder, n)));
const bytes = pages.reduce((sum, p) => sum + p.length, 0);

// The fastest round is the figure: on a shared machine the other rounds
// measure the other work as well. The mean over all rounds comes with it.
async function time(label, run) {
  if (only.length > 0 && !only.includes(label)) return;
  let out = 0;
  let failed = 0;
  let fastest = Infinity;
  let total = 0;
  for (let r = 0; r < rounds; r++) {
    out = 0;
    failed = 0;
    const start = process.hrtime.bigint();
    for (const page of pages) {
      try {
        out += (await run(page)).length;
      } catch {
        failed++;
        out += page.length;
      }
    }
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    fastest = Math.min(fastest, seconds);
    total += seconds;
  }
  const mb = bytes / 1e6;
  console.log(
    `${label}: ${(100 * (1 - out / bytes)).toFixed(1)}% smaller, ${failed} failed; ` +
      `throughput ${(mb / fastest).toFixed(1)} MB/s fastest of ${rounds} rounds ` +
      `(mean ${((mb * rounds) / total).toFixed(1)} MB/s)`,
  );
}

await time("@minify-html/node", (page) => minifyHtml.minify(page, {}));
await time("html-minifier-terser", (page) =>
  terser(page.toString("latin1"), {
    collapseWhitespace: true,
    removeComments: true,
    minifyCSS: false,
    minifyJS: false,
  }),
);
