// delve-lab's HTML reports in headless Chromium (Debian's chromium, driven
// by puppeteer-core): each page loads with no console error, asks for
// nothing but itself, draws its charts, and shows the numbers of the CSV
// the games were written to. A screenshot of each is kept as an artifact.
//
//   node web/test/report_pages.mjs DELVE_LAB WORK_DIR ARTIFACT_DIR
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import puppeteer from "puppeteer-core";
import { CHROMIUM_OPTIONS } from "./chromium.mjs";

const [lab, work, artifacts] = process.argv.slice(2).map((p) => path.resolve(p));
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
mkdirSync(artifacts, { recursive: true });
const run = (...args) => execFileSync(lab, args, { cwd: work, stdio: ["ignore", "pipe", "inherit"] });

// Games with deaths of both kinds, in two shards summed by summary.
run("sim", "--bot", "runner", "--games", "400", "--seed", "1", "--csv", "a.csv", "--report", "sim.html");
run("sim", "--bot", "runner", "--games", "400", "--seed", "401", "--csv", "b.csv");
run("summary", "a.csv", "b.csv", "--report", "summary.html");
run("stats", "--count", "300", "--report", "stats.html");
const statsCsv = run("stats", "--count", "300", "--csv").toString();

// What the CSVs say: the figures each page must show.
function figures(...files) {
  const f = { games: 0, wins: 0, deaths: 0, stalled: 0, floors: {}, causes: {} };
  for (const file of files) {
    const lines = readFileSync(path.join(work, file), "utf8").trim().split("\n").slice(1);
    for (const line of lines) {
      const [, , outcome, floor, cause, killer] = line.split(",");
      f.games++;
      if (outcome === "won") f.wins++;
      if (outcome === "stalled") f.stalled++;
      if (outcome !== "died") continue;
      f.deaths++;
      f.floors[floor] = (f.floors[floor] || 0) + 1;
      const name = cause === "starvation" ? "starvation" : "fight-" + killer;
      f.causes[name] = (f.causes[name] || 0) + 1;
    }
  }
  return f;
}

// Only the pages, on 127.0.0.1.
const server = http.createServer((req, res) => {
  const name = path.basename(new URL(req.url, "http://127.0.0.1").pathname);
  if (!name.endsWith(".html")) {
    res.writeHead(404).end();
    return;
  }
  try {
    res.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(readFileSync(path.join(work, name)));
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}/`;

const browser = await puppeteer.launch(CHROMIUM_OPTIONS);
const failures = [];
const expect = (what, got, wanted) => {
  if (String(got) !== String(wanted)) failures.push(`${what}: the page shows ${got}, expected ${wanted}`);
};

async function open(name) {
  const page = await browser.newPage();
  await page.setViewport({ width: 900, height: 800 });
  const errors = [];
  const requests = [];
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warning") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("request", (r) => requests.push(r.url()));
  await page.goto(base + name, { waitUntil: "networkidle0" });
  await page.waitForSelector("body[data-drawn=yes]", { timeout: 20000 });
  for (const e of errors) failures.push(`${name}: console: ${e}`);
  for (const r of requests) if (r !== base + name) failures.push(`${name}: asked for ${r}`);
  const charts = await page.$$eval("canvas", (c) => c.filter((x) => x.width > 0 && x.height > 0).length);
  return { page, charts };
}

const text = (page, figure) =>
  page.$eval(`[data-figure="${figure}"]`, (e) => e.textContent).catch(() => "(missing)");

async function checkSim(name, f, shot) {
  const { page, charts } = await open(name);
  if (charts < 5) failures.push(`${name}: ${charts} charts drawn, expected 5 or more`);
  for (const k of ["games", "wins", "deaths", "stalled"]) expect(`${name} ${k}`, await text(page, k), f[k]);
  for (let floor = 1; floor <= 25; floor += 3) {
    expect(`${name} deaths on floor ${floor}`, await text(page, "floor-" + floor), f.floors[floor] || 0);
  }
  for (const [cause, n] of Object.entries(f.causes)) {
    expect(`${name} deaths by ${cause}`, await text(page, "cause-" + cause), n);
  }
  if (!f.causes.starvation) expect(`${name} starvation`, await text(page, "cause-starvation"), 0);
  const rate = ((100 * f.wins) / f.games).toFixed(2) + "%";
  expect(`${name} win rate`, await text(page, "win-rate"), rate);
  await page.screenshot({ path: path.join(artifacts, shot), fullPage: true });
}

await checkSim("sim.html", figures("a.csv"), "report.png");
await checkSim("summary.html", figures("a.csv", "b.csv"), "summary-report.png");

{
  const { page, charts } = await open("stats.html");
  if (charts < 4) failures.push(`stats.html: ${charts} charts drawn, expected 4 or more`);
  // floor,measure,mean,min,max: the page shows each mean to 3 decimals.
  for (const line of statsCsv.trim().split("\n").slice(1)) {
    const [floor, measure, mean] = line.split(",");
    if (!["monsters", "items", "room_cells", "path", "safe_path"].includes(measure)) continue;
    expect(`stats.html ${measure} on floor ${floor}`, await text(page, `${measure}-${floor}`),
           Number(mean).toFixed(3));
  }
  await page.screenshot({ path: path.join(artifacts, "stats-report.png"), fullPage: true });
}

await browser.close();
server.close();
if (failures.length > 0) {
  for (const f of failures) console.log("FAIL " + f);
  process.exit(1);
}
console.log(`ok: three report pages render and show their CSVs; screenshots in ${artifacts}`);
