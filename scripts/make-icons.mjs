#!/usr/bin/env node
// Draws the shell's icons into config/icons/ from the same logo drawing as the
// web application's logo: the notification-area icon and the window and
// bundle icons, all RGBA PNG.
import { writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { logoPng } from './make-logo.mjs';

const ICONS = [
  ['tray.png', 64],
  ['icon-32.png', 32],
  ['icon-128.png', 128],
  ['icon-256.png', 256],
];

const dir = join(dirname(fileURLToPath(import.meta.url)), '..', 'config', 'icons');
mkdirSync(dir, { recursive: true });
for (const [name, size] of ICONS) {
  writeFileSync(join(dir, name), logoPng(size));
  console.log(`wrote ${join(dir, name)}`);
}
