import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { CAPTCHA_ALPHABET, CAPTCHA_TTL_MS, Captchas, randomCaptchaCode, renderCaptchaSvg } from './captcha.ts';

describe('captcha code and drawing', () => {
  it('draws codes from an alphabet without look-alikes', () => {
    for (const ch of '0O1IL2Z5S8B') assert.ok(!CAPTCHA_ALPHABET.includes(ch), ch);
    for (let i = 0; i < 200; i++) assert.match(randomCaptchaCode(), new RegExp(`^[${CAPTCHA_ALPHABET}]{4}$`));
  });

  it('is plain SVG: one glyph path per character, no script, text, events or references', () => {
    for (let i = 0; i < 50; i++) {
      const svg = renderCaptchaSvg(randomCaptchaCode());
      assert.match(svg, /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" width="128" height="40" viewBox="0 0 128 40">.*<\/svg>$/s);
      assert.equal((svg.match(/stroke-width="2\.6"/g) ?? []).length, 4);
      assert.doesNotMatch(svg, /<script|<text|<image|<use|<foreignObject|href|url\(|\son[a-z]+=|javascript:/i);
      const elements = new Set([...svg.matchAll(/<([a-zA-Z]+)/g)].map((m) => m[1]));
      assert.deepEqual([...elements].sort(), ['circle', 'line', 'path', 'rect', 'svg']);
    }
  });
});

describe('Captchas', () => {
  it('is single use, case-insensitive and expires after 5 minutes', () => {
    let now = 1_000_000;
    const captchas = new Captchas(() => now);
    const a = captchas.issue();
    assert.equal(captchas.consume(a.captchaId, ` ${a.code.toLowerCase()} `), 'ok');
    assert.equal(captchas.consume(a.captchaId, a.code), 'expired');
    const b = captchas.issue();
    assert.equal(captchas.consume(b.captchaId, 'nope'), 'wrong');
    assert.equal(captchas.consume(b.captchaId, b.code), 'expired');
    const c = captchas.issue();
    now += CAPTCHA_TTL_MS + 1;
    assert.equal(captchas.consume(c.captchaId, c.code), 'expired');
    assert.equal(captchas.consume('unknown', 'ABCD'), 'expired');
    assert.deepEqual(captchas.latest(), { captchaId: c.captchaId, code: c.code });
  });
});
