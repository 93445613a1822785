import { beforeEach, describe, expect, it } from 'vitest';
import {
  ATTACHMENT_DATA_CACHE_MAX,
  ATTACHMENT_DATA_CACHE_MAX_CHARS,
  attachmentDataCacheSize,
  cacheAttachmentData,
  cacheAttachmentFile,
  getCachedAttachmentData,
  getCachedAttachmentFile,
  resetAttachmentCachesForTests,
} from './attachmentCache';
import {
  clearActiveTurns,
  getActiveTurnConversations,
  getStreamingMessageId,
  isTurnActive,
  markTurnActive,
  markTurnInactive,
  recordConversationRedirect,
  renameActiveTurn,
  resetTurnMapsForTests,
  resolveConversationId,
  setStreamingMessageId,
} from './turnMaps';

const LONG = 'A'.repeat(64);

beforeEach(() => {
  resetAttachmentCachesForTests();
  resetTurnMapsForTests();
});

describe('attachment data cache', () => {
  it('ignores texts under 64 characters and missing keys', () => {
    cacheAttachmentData('c', 'short', 'A'.repeat(63));
    cacheAttachmentData('', 'x', LONG);
    cacheAttachmentData('c', '', LONG);
    expect(getCachedAttachmentData('c', 'short')).toBeUndefined();
    expect(attachmentDataCacheSize().entries).toBe(0);
    cacheAttachmentData('c', 'ok', LONG);
    expect(getCachedAttachmentData('c', 'ok')).toBe(LONG);
  });

  it('evicts the least recently stored beyond the entry bound; storing again makes a key the newest', () => {
    for (let i = 0; i < ATTACHMENT_DATA_CACHE_MAX; i++) cacheAttachmentData('c', `f${i}`, LONG);
    cacheAttachmentData('c', 'f0', `${LONG}!`);
    cacheAttachmentData('c', 'extra', LONG);
    expect(getCachedAttachmentData('c', 'f0')).toBe(`${LONG}!`);
    expect(getCachedAttachmentData('c', 'f1')).toBeUndefined();
    expect(getCachedAttachmentData('c', 'f2')).toBe(LONG);
    expect(attachmentDataCacheSize().entries).toBe(ATTACHMENT_DATA_CACHE_MAX);
  });

  it('is bounded in characters too, and refuses a text above the whole bound', () => {
    const quarter = 'B'.repeat(ATTACHMENT_DATA_CACHE_MAX_CHARS / 4);
    for (let i = 0; i < 5; i++) cacheAttachmentData('c', `big${i}`, quarter);
    expect(getCachedAttachmentData('c', 'big0')).toBeUndefined();
    expect(getCachedAttachmentData('c', 'big4')).toBe(quarter);
    expect(attachmentDataCacheSize().chars).toBeLessThanOrEqual(ATTACHMENT_DATA_CACHE_MAX_CHARS);
    cacheAttachmentData('c', 'huge', 'C'.repeat(ATTACHMENT_DATA_CACHE_MAX_CHARS + 1));
    expect(getCachedAttachmentData('c', 'huge')).toBeUndefined();
    expect(getCachedAttachmentData('c', 'big4')).toBe(quarter);
  });
});

describe('attachment file cache', () => {
  it('finds by conversation and name, else by name, and keeps five of each', () => {
    const files = Array.from({ length: 6 }, (_, i) => new File([`x${i}`], `n${i}`));
    files.forEach((f, i) => cacheAttachmentFile('c1', `n${i}`, f));
    expect(getCachedAttachmentFile('c1', 'n0')).toBeUndefined();
    expect(getCachedAttachmentFile('c1', 'n5')).toBe(files[5]);
    expect(getCachedAttachmentFile('other', 'n3')).toBe(files[3]);
    const again = new File(['y'], 'n3');
    cacheAttachmentFile('c2', 'n3', again);
    expect(getCachedAttachmentFile('c1', 'n3')).toBe(files[3]);
    expect(getCachedAttachmentFile('c9', 'n3')).toBe(again);
    expect(getCachedAttachmentFile('c1', '')).toBeUndefined();
  });
});

describe('turn bookkeeping', () => {
  it('sets, removes and reads streaming pointers', () => {
    setStreamingMessageId('c', 'm1');
    expect(getStreamingMessageId('c')).toBe('m1');
    setStreamingMessageId('c', '');
    expect(getStreamingMessageId('c')).toBeNull();
    setStreamingMessageId('', 'm');
    expect(getStreamingMessageId('')).toBeNull();
  });

  it('lists running turns per workspace in order; a renamed entry counts as new', () => {
    markTurnActive('a', 'w1');
    markTurnActive('b', 'w2');
    markTurnActive('c', 'w1');
    renameActiveTurn('a', 'a2');
    renameActiveTurn('missing', 'x');
    expect(getActiveTurnConversations('w1')).toEqual(['c', 'a2']);
    expect(isTurnActive('a')).toBe(false);
    expect(isTurnActive('x')).toBe(false);
    markTurnInactive('c');
    expect(getActiveTurnConversations('w1')).toEqual(['a2']);
    clearActiveTurns();
    expect(getActiveTurnConversations('w2')).toEqual([]);
  });

  it('follows redirects for at most ten steps and stops at a self-pointing entry', () => {
    for (let i = 0; i < 12; i++) recordConversationRedirect(`r${i}`, `r${i + 1}`);
    expect(resolveConversationId('r0')).toBe('r10');
    expect(resolveConversationId('r5')).toBe('r12');
    recordConversationRedirect('self', 'self');
    expect(resolveConversationId('self')).toBe('self');
    expect(resolveConversationId('unknown')).toBe('unknown');
  });
});
