import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { installFakeShell } from '../../test/fakeShell';
import { cursorQuery } from './notificationsApi';
import { formatNotificationTime, linkifyNotificationText, splitNotificationText } from './notificationText';

afterEach(() => vi.restoreAllMocks());

describe('splitting a notice into text and addresses', () => {
  const cases: [string, [string, boolean][]][] = [
    ['', []],
    ['没有链接', [['没有链接', false]]],
    ['详见 https://a.cn/x，谢谢', [['详见 ', false], ['https://a.cn/x', true], ['，谢谢', false]]],
    ['see http://a.cn/x, then', [['see ', false], ['http://a.cn/x,', true], [' then', false]]],
    ['链接https://a.cn/路径', [['链接', false], ['https://a.cn/', true], ['路径', false]]],
    ['(https://a.cn/p(1)] end', [['(', false], ['https://a.cn/p(1', true], [')] end', false]]],
    ['<https://a.cn/?q=1&r=<2>>', [['<', false], ['https://a.cn/?q=1&r=<2', true], ['>>', false]]],
    ['【https://a.cn/a】（https://b.cn/b）', [['【', false], ['https://a.cn/a', true], ['】（', false], ['https://b.cn/b', true], ['）', false]]],
    ['a https://x.cn/。b\nhttps://y.cn/！', [['a ', false], ['https://x.cn/', true], ['。b\n', false], ['https://y.cn/', true], ['！', false]]],
    ['ftp://a.cn 与 HTTPS://A.CN', [['ftp://a.cn 与 HTTPS://A.CN', false]]],
    ['https://a.cn/x；https://b.cn：https://c.cn？d、e', [['https://a.cn/x', true], ['；', false], ['https://b.cn', true], ['：', false], ['https://c.cn', true], ['？d、e', false]]],
  ];
  it.each(cases)('%j', (text, pieces) => {
    expect(splitNotificationText(text).map((p) => [p.text, p.url])).toEqual(pieces);
  });

  it('shows HTML in a notice as text', () => {
    render(<div data-testid="body">{linkifyNotificationText('<img src=x onerror=alert(1)> https://a.cn/<b>')}</div>);
    expect(screen.getByTestId('body').querySelector('img, b')).toBeNull();
    expect(screen.getByRole('link').textContent).toBe('https://a.cn/<b');
  });
});

describe('opening a notice link', () => {
  it('opens a new tab without opener in a browser, and never navigates the page', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    render(<p>{linkifyNotificationText('见 https://a.cn/x?y=1，好')}</p>);
    await userEvent.click(screen.getByRole('link', { name: 'https://a.cn/x?y=1' }));
    expect(open.mock.calls).toEqual([['https://a.cn/x?y=1', '_blank', 'noopener,noreferrer']]);
    expect(window.location.href).not.toContain('a.cn');
  });

  it('asks the opener in the program, and ignores its failure', async () => {
    const shell = installFakeShell();
    onTestFinished(() => shell.uninstall());
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    render(<p>{linkifyNotificationText('https://a.cn/one')}</p>);
    await userEvent.click(screen.getByRole('link'));
    expect(shell.calls.filter((c) => c.cmd.startsWith('plugin:opener'))).toEqual([{ cmd: 'plugin:opener|open_url', args: { url: 'https://a.cn/one' } }]);
    expect(open).not.toHaveBeenCalled();
  });
});

describe('notification times and cursors', () => {
  // Local times, whatever zone the suite runs in.
  it.each([
    [new Date(2026, 2, 5, 9, 7).toISOString(), '3月5日 09:07'],
    [new Date(2026, 11, 31, 23, 59).toISOString(), '12月31日 23:59'],
    [new Date(2026, 0, 1, 0, 0).toISOString(), '1月1日 00:00'],
    ['not a date', 'not a date'],
  ])('%s reads %s', (createdAt, shown) => {
    expect(formatNotificationTime(createdAt).replace(/\s+/g, ' ')).toBe(shown);
  });

  it.each([
    ['2026-03-05T01:07:00.123Z', '2026-03-05T01:07:00.123Z'],
    ['2026-03-05T09:07:00+08:00', '2026-03-05T09:07:00%2B08:00'],
    ['2026-03-05 09:07:00', '2026-03-05%2009:07:00'],
    ['a&b#c%d', 'a%26b%23c%25d'],
    ['x/y:z', 'x/y:z'],
  ])('the cursor %s goes as %s', (cursor, query) => {
    expect(cursorQuery(cursor)).toBe(query);
    expect(new URLSearchParams(`before=${query}`).get('before')).toBe(cursor);
  });
});
