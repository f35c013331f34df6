// How every browser test and benchmark starts Debian's chromium through
// puppeteer-core: the system browser (none is downloaded), headless, without
// the sandbox (CI runs as root) and without /dev/shm (small containers).
export const CHROMIUM_OPTIONS = {
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run'],
};
