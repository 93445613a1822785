import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { Traffic } from './traffic.ts';

const request = (n: number) => ({ method: 'POST', path: `/api/x/${n}`, query: {}, headers: {}, at: n });

describe('request log', () => {
  it('keeps the newest entries only, dropping the oldest first', () => {
    const traffic = new Traffic({ entries: 3, bodyBytes: 16 });
    for (let n = 1; n <= 5; n++) traffic.log(request(n), Buffer.from('{}'), 2);
    assert.deepEqual(traffic.requests.map((r) => r.path), ['/api/x/3', '/api/x/4', '/api/x/5']);
  });

  it('keeps a body as text up to the limit, and only its size beyond it', () => {
    const traffic = new Traffic({ entries: 10, bodyBytes: 4 });
    const cases: { body: Buffer | null; size: number | null; kept: string | null }[] = [
      { body: Buffer.from('1234'), size: 4, kept: '1234' },
      { body: Buffer.from('12345'), size: 5, kept: null },
      { body: Buffer.from('中文'), size: 6, kept: null }, // bytes count, not characters
      { body: Buffer.alloc(0), size: 0, kept: null },
      { body: null, size: 1_000_000, kept: null },
      { body: null, size: null, kept: null },
    ];
    for (const [i, c] of cases.entries()) {
      const entry = traffic.log(request(i), c.body, c.size);
      assert.deepEqual([entry.bodyText, entry.size, entry.status, entry.replySize], [c.kept, c.size, null, null], `case ${i}`);
    }
  });

  it('clear drops the log with the rules', () => {
    const traffic = new Traffic();
    traffic.log(request(1), null, 0);
    traffic.addFail({ method: 'GET', path: '/api/x', status: 500, remaining: null });
    traffic.clear();
    assert.deepEqual([traffic.requests, traffic.failRules], [[], []]);
  });
});
