#!/usr/bin/env node
// Lighthouse (npm's, pinned in package-lock.json) on the built page, as a
// phone sees it: the mobile preset, with its simulated slow network and a CPU
// slowed four times, against the site served by web/serve.mjs (compressed,
// with cache headers) in Debian's Chromium. Prints each run's scores and
// figures and the medians, each beside its goal:
//
//   performance >= 95, accessibility 100 with no failing audit,
//   best practices 100, SEO 100, layout shift <= 0.02,
//   total blocking time <= 150 ms
//
// With --check it fails unless every run meets the goals that do not depend
// on the machine's speed: accessibility, best practices, SEO and layout
// shift. The performance score and the blocking time are timings, as the
// benchmarks' are (bench/web-page.sh): printed against their goals, never a
// pass or a fail, since a machine busy with other work makes them worse.
//
// usage: lighthouse.mjs WEB_DIR [--runs N] [--check] [--json FILE]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import lighthouse from 'lighthouse';
import puppeteer from 'puppeteer-core';
import { serve } from '../serve.mjs';
import { CHROMIUM_OPTIONS } from './chromium.mjs';

const args = process.argv.slice(2);
const webDir = args.find((a, i) => !a.startsWith('--') && !['--runs', '--json'].includes(args[i - 1]));
const option = (name) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : undefined;
};
const runs = Number(option('--runs') || 3);
const jsonOut = option('--json');
const checking = args.includes('--check');
if (!webDir || !Number.isInteger(runs) || runs < 1) {
  console.error('usage: lighthouse.mjs WEB_DIR [--runs N] [--check] [--json FILE]');
  process.exit(2);
}

// Chromium as every browser test starts it, and more: its own connections
// (updates, sync, QUIC probes) are refused on a closed network and would
// show as failed requests, so they are switched off; and every run starts
// from a fresh profile.
const CHROMIUM_FLAGS = [
  '--headless', '--disable-quic', '--disable-background-networking', '--disable-component-update',
  '--disable-sync',
];

const CATEGORIES = ['performance', 'accessibility', 'best-practices', 'seo'];

async function audit(url) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'delve-lighthouse-'));
  const browser = await puppeteer.launch({
    ...CHROMIUM_OPTIONS,
    args: [...CHROMIUM_OPTIONS.args, ...CHROMIUM_FLAGS, `--user-data-dir=${profile}`],
  });
  try {
    const page = await browser.newPage();
    const result = await lighthouse(url, {
      output: 'json', logLevel: 'error', onlyCategories: CATEGORIES,
    }, undefined, page);
    return result.lhr;
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// What one run gives: the four scores out of 100, the figures, and every
// audit of each category that did not pass, weighed in its score or not.
function figures(lhr) {
  const score = (id) => Math.round(lhr.categories[id].score * 100);
  const value = (id) => lhr.audits[id].numericValue;
  const failing = {};
  for (const id of CATEGORIES) {
    failing[id] = lhr.categories[id].auditRefs
      .map((ref) => lhr.audits[ref.id])
      .filter((a) => a.score !== null && a.score < 1 && a.scoreDisplayMode !== 'notApplicable'
        && a.scoreDisplayMode !== 'informative' && a.scoreDisplayMode !== 'manual')
      .map((a) => a.id);
  }
  return {
    performance: score('performance'),
    accessibility: score('accessibility'),
    bestPractices: score('best-practices'),
    seo: score('seo'),
    fcp: value('first-contentful-paint'),
    lcp: value('largest-contentful-paint'),
    tbt: value('total-blocking-time'),
    cls: value('cumulative-layout-shift'),
    si: value('speed-index'),
    tti: value('interactive'),
    failing,
  };
}

const server = await serve(webDir);
const url = `http://127.0.0.1:${server.address().port}/?seed=2`;
const all = [];
try {
  for (let i = 0; i < runs; i += 1) {
    const f = figures(await audit(url));
    all.push(f);
    console.log(`  run ${i + 1}: performance ${f.performance}, accessibility ${f.accessibility}, ` +
      `best practices ${f.bestPractices}, SEO ${f.seo}; FCP ${f.fcp.toFixed(0)} ms, ` +
      `LCP ${f.lcp.toFixed(0)} ms, TBT ${f.tbt.toFixed(0)} ms, CLS ${f.cls.toFixed(3)}, ` +
      `SI ${f.si.toFixed(0)} ms, TTI ${f.tti.toFixed(0)} ms`);
    const failing = Object.entries(f.failing).filter(([, ids]) => ids.length > 0);
    for (const [category, ids] of failing) console.log(`    ${category}: not passed: ${ids.join(', ')}`);
  }
} finally {
  server.close();
}
if (jsonOut) fs.writeFileSync(jsonOut, `${JSON.stringify(all, null, 2)}\n`);

const median = (key) => {
  const sorted = all.map((f) => f[key]).sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
};
const goal = (met) => (met ? 'met' : 'NOT met');
const performance = median('performance');
const blocking = median('tbt');
console.log(`  median of ${all.length}: performance ${performance} (goal 95: ${goal(performance >= 95)}), ` +
  `total blocking time ${blocking.toFixed(0)} ms (goal 150 ms: ${goal(blocking <= 150)}), ` +
  `LCP ${median('lcp').toFixed(0)} ms, FCP ${median('fcp').toFixed(0)} ms`);

if (checking) {
  const problems = [];
  all.forEach((f, i) => {
    const run = `run ${i + 1}`;
    if (f.accessibility < 100 || f.failing.accessibility.length > 0) {
      problems.push(`${run}: accessibility ${f.accessibility} (${f.failing.accessibility.join(', ')})`);
    }
    if (f.bestPractices < 100) problems.push(`${run}: best practices ${f.bestPractices} (${f.failing['best-practices'].join(', ')})`);
    if (f.seo < 100) problems.push(`${run}: SEO ${f.seo} (${f.failing.seo.join(', ')})`);
    if (f.cls > 0.02) problems.push(`${run}: layout shift ${f.cls.toFixed(3)}, goal 0.02`);
  });
  for (const p of problems) console.log(`  FAIL: ${p}`);
  console.log(problems.length === 0 ? 'lighthouse: accessibility, best practices, SEO and layout shift meet their goals'
    : 'lighthouse: goals missed');
  process.exit(problems.length === 0 ? 0 : 1);
}
