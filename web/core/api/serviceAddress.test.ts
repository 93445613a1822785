import { afterEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../config';
import { useAuthStore } from '../session/authStore';
import { authHeadersFor, isServiceAddress, resolveFileUrl } from './serviceAddress';
import { createUuid } from './uuid';

const host = new URL(API_BASE_URL).host;

describe('isServiceAddress', () => {
  it.each([
    [`${API_BASE_URL}/api/files/x.pdf`, true],
    [`${API_BASE_URL}`, true],
    [`${API_BASE_URL.toUpperCase()}/api/x`, true],
    [`https://${host}:443/api/x`, true],
    [`https://${host}.evil.example/api/x`, false],
    [`https://${host}@evil.example/api/x`, false],
    [`https://evil.example/${API_BASE_URL}`, false],
    [`https://evil.example/?next=${API_BASE_URL}`, false],
    [`http://${host}/api/x`, false],
    [`https://${host}:8443/api/x`, false],
    [`https://sub.${host}/api/x`, false],
    ['/api/files/x.pdf', false],
    ['api/files/x.pdf', false],
    ['', false],
    ['not a url', false],
    ['file:///etc/passwd', false],
    ['data:text/plain,hi', false],
    [`blob:${API_BASE_URL}/123`, false],
  ])('%s → %s', (url, expected) => {
    expect(isServiceAddress(url)).toBe(expected);
  });
});

describe('resolveFileUrl', () => {
  it.each([
    [undefined, ''],
    [null, ''],
    ['', ''],
    ['/uploads/a.png', `${API_BASE_URL}/uploads/a.png`],
    ['uploads/a.png', `${API_BASE_URL}/uploads/a.png`],
    ['https://cdn.example/a.png', 'https://cdn.example/a.png'],
    ['http://cdn.example/a.png', 'http://cdn.example/a.png'],
    // Only the lower-case schemes count as addresses.
    ['HTTPS://cdn.example/a.png', `${API_BASE_URL}/HTTPS://cdn.example/a.png`],
  ])('%s → %s', (input, expected) => {
    expect(resolveFileUrl(input)).toBe(expected);
  });
});

describe('createUuid', () => {
  const V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('uses the built-in generator when there is one', () => {
    expect(createUuid()).toMatch(V4);
  });

  it('builds a version 4 UUID from random bytes otherwise', () => {
    const bytes = [0xff, 0x00, 0x12, 0xab, 0xcd, 0xef, 0xff, 0x01, 0xff, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08];
    vi.stubGlobal('crypto', {
      getRandomValues: (arr: Uint8Array) => {
        arr.set(bytes);
        return arr;
      },
    });
    expect(createUuid()).toBe('ff0012ab-cdef-4f01-bf02-030405060708');
  });
});

describe('authHeadersFor', () => {
  afterEach(() => useAuthStore.setState({ token: null }));

  it.each([
    [`${API_BASE_URL}/api/files/x.pdf`, 'tok', { Authorization: 'Bearer tok' }],
    [`https://${host}.evil.example/api/x`, 'tok', {}],
    ['https://other.example/x.pdf', 'tok', {}],
    [`${API_BASE_URL}/api/files/x.pdf`, null, {}],
  ])('%s with token %s', (url, token, headers) => {
    useAuthStore.setState({ token });
    expect(authHeadersFor(url)).toEqual(headers);
  });
});
