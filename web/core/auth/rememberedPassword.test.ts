import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  LOGIN_ACCOUNT_KEY,
  REMEMBERED_PWD_KEY,
  REMEMBER_PWD_FLAG_KEY,
  clearRememberedPassword,
  decodeRememberedPassword,
  encodeRememberedPassword,
  loadRememberedLogin,
  storeRememberedLogin,
  updateRememberedPassword,
} from './rememberedPassword';

function forgetKey(): Promise<void> {
  return new Promise((resolve, reject) => {
    const req = indexedDB.deleteDatabase('vyt-secrets');
    req.onsuccess = () => resolve();
    req.onerror = () => reject(req.error);
  });
}

function b64Bytes(text: string): Uint8Array {
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

function containsBytes(haystack: Uint8Array, needle: Uint8Array): boolean {
  outer: for (let i = 0; i + needle.length <= haystack.length; i += 1) {
    for (let j = 0; j < needle.length; j += 1) if (haystack[i + j] !== needle[j]) continue outer;
    return true;
  }
  return false;
}

beforeEach(async () => {
  localStorage.clear();
  await forgetKey();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('encoding', () => {
  it.each([['Secret123!'], ['  blanks around  '], ['密码Ünïcødé🔐'], ['x'.repeat(500)], ['']])(
    'round-trips %j',
    async (password) => {
      const text = await encodeRememberedPassword(password);
      await expect(decodeRememberedPassword(text)).resolves.toBe(password);
    },
  );

  it('uses a fresh IV each time and never carries the password readably', async () => {
    const password = 'hunter2-hunter2';
    const a = await encodeRememberedPassword(password);
    const b = await encodeRememberedPassword(password);
    expect(a).not.toBe(b);
    const bytes = b64Bytes(a);
    expect(bytes.length).toBe(12 + new TextEncoder().encode(password).length + 16);
    expect(containsBytes(bytes, new TextEncoder().encode('hunter2'))).toBe(false);
    expect(b64Bytes(a).subarray(0, 12)).not.toEqual(b64Bytes(b).subarray(0, 12));
  });

  it('keeps using the key of the first encryption', async () => {
    const [a, b] = await Promise.all([encodeRememberedPassword('one'), encodeRememberedPassword('two')]);
    await expect(decodeRememberedPassword(a)).resolves.toBe('one');
    await expect(decodeRememberedPassword(b)).resolves.toBe('two');
  });

  it.each([
    ['text that is not Base64', async () => '不是base64!!'],
    ['Base64 without padding', async () => (await encodeRememberedPassword('pw')).replace(/=+$/, '') + 'A'],
    ['too short a value', async () => btoa('short')],
    [
      'a tampered ciphertext',
      async () => {
        const bytes = b64Bytes(await encodeRememberedPassword('pw-123'));
        bytes[bytes.length - 1] ^= 0x01;
        return btoa(String.fromCharCode(...bytes));
      },
    ],
    [
      'a value whose key is gone',
      async () => {
        const text = await encodeRememberedPassword('pw-123');
        await forgetKey();
        return text;
      },
    ],
  ])('decoding rejects %s', async (_name, make) => {
    const text = await make();
    await expect(decodeRememberedPassword(text)).rejects.toBeDefined();
  });
});

describe('remembered sign-in', () => {
  it('stores the trimmed account, the flag and the ciphertext, and loads them back', async () => {
    await storeRememberedLogin('  alice  ', ' p@ss 密码 ', true);
    expect(localStorage.getItem(LOGIN_ACCOUNT_KEY)).toBe('alice');
    expect(localStorage.getItem(REMEMBER_PWD_FLAG_KEY)).toBe('1');
    expect(localStorage.getItem(REMEMBERED_PWD_KEY)).not.toContain('p@ss');
    await expect(loadRememberedLogin()).resolves.toEqual({ account: 'alice', remember: true, password: ' p@ss 密码 ' });
  });

  it('without the tick removes flag and password but keeps the account', async () => {
    await storeRememberedLogin('alice', 'pw', true);
    await storeRememberedLogin('bob', 'pw2', false);
    expect(localStorage.getItem(LOGIN_ACCOUNT_KEY)).toBe('bob');
    expect(localStorage.getItem(REMEMBER_PWD_FLAG_KEY)).toBeNull();
    expect(localStorage.getItem(REMEMBERED_PWD_KEY)).toBeNull();
    await expect(loadRememberedLogin()).resolves.toEqual({ account: 'bob', remember: false, password: null });
  });

  it.each([
    ['not Base64', () => Promise.resolve('%%%')],
    [
      'tampered',
      async () => {
        const bytes = b64Bytes(await encodeRememberedPassword('pw'));
        bytes[13] ^= 0xff;
        return btoa(String.fromCharCode(...bytes));
      },
    ],
    [
      'left from a lost key',
      async () => {
        const text = await encodeRememberedPassword('pw');
        await forgetKey();
        return text;
      },
    ],
  ])('a stored password that is %s is removed while the flag stays', async (_name, make) => {
    localStorage.setItem(REMEMBER_PWD_FLAG_KEY, '1');
    localStorage.setItem(REMEMBERED_PWD_KEY, await make());
    await expect(loadRememberedLogin()).resolves.toEqual({ account: null, remember: true, password: null });
    expect(localStorage.getItem(REMEMBERED_PWD_KEY)).toBeNull();
    expect(localStorage.getItem(REMEMBER_PWD_FLAG_KEY)).toBe('1');
  });

  it('does not prefill a password while the flag is off', async () => {
    localStorage.setItem(REMEMBERED_PWD_KEY, await encodeRememberedPassword('pw'));
    await expect(loadRememberedLogin()).resolves.toEqual({ account: null, remember: false, password: null });
  });

  it('clearRememberedPassword removes flag and password only', async () => {
    await storeRememberedLogin('alice', 'pw', true);
    clearRememberedPassword();
    expect(localStorage.getItem(REMEMBER_PWD_FLAG_KEY)).toBeNull();
    expect(localStorage.getItem(REMEMBERED_PWD_KEY)).toBeNull();
    expect(localStorage.getItem(LOGIN_ACCOUNT_KEY)).toBe('alice');
  });

  it('updateRememberedPassword replaces the password only while remembering is on', async () => {
    await updateRememberedPassword('new-1');
    expect(localStorage.getItem(REMEMBERED_PWD_KEY)).toBeNull();
    await storeRememberedLogin('alice', 'old', true);
    await updateRememberedPassword('new-2');
    expect((await loadRememberedLogin()).password).toBe('new-2');
  });
});

describe('without IndexedDB or WebCrypto', () => {
  it.each([
    ['IndexedDB', () => vi.stubGlobal('indexedDB', undefined)],
    ['WebCrypto', () => vi.stubGlobal('crypto', { getRandomValues: crypto.getRandomValues.bind(crypto) })],
  ])('without %s the password is not remembered, never in clear text', async (_name, remove) => {
    localStorage.setItem(REMEMBERED_PWD_KEY, 'stale-ciphertext');
    remove();
    await expect(encodeRememberedPassword('pw')).rejects.toBeDefined();
    await storeRememberedLogin('alice', 'pw', true);
    expect(localStorage.getItem(REMEMBERED_PWD_KEY)).toBeNull();
    expect(localStorage.getItem(LOGIN_ACCOUNT_KEY)).toBe('alice');
    expect(JSON.stringify({ ...localStorage })).not.toContain('"pw"');
    await expect(loadRememberedLogin()).resolves.toMatchObject({ password: null });
  });
});
