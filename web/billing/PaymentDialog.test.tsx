import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../test/fakeShell';
import { PaymentDialog } from './PaymentDialog';
import { recordToasts, serveApi, type ApiCall } from './test/testApi';
import type { PayOrder } from './types';

const NOW = Date.parse('2026-03-10T12:00:00Z');

function order(fields: Partial<PayOrder> = {}): PayOrder {
  return {
    id: 'o-1',
    title: '标准包',
    amountYuan: '149.00',
    amountFen: 14900,
    credits: 16500,
    status: 'pending',
    channel: null,
    createdAt: new Date(NOW).toISOString(),
    expiresAt: new Date(NOW + 30 * 60_000).toISOString(),
    ...fields,
  };
}

let status: string;
let payReply: unknown;
let calls: ApiCall[];
let toasts: ReturnType<typeof recordToasts>;
let shell: FakeShell | null = null;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  status = 'pending';
  payReply = { channel: 'wechat', qrCode: 'data:image/png;base64,AAAA' };
  calls = serveApi((path, method) => {
    if (method === 'POST' && path.endsWith('/pay')) return { body: payReply };
    if (path.startsWith('/api/pay/orders/')) return { body: { order: order({ status }) } };
    return undefined;
  });
  toasts = recordToasts();
});

afterEach(() => {
  cleanup();
  toasts.stop();
  shell?.uninstall();
  shell = null;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const flush = () => act(async () => {
  await vi.advanceTimersByTimeAsync(0);
});
const advance = (ms: number) => act(async () => {
  await vi.advanceTimersByTimeAsync(ms);
});
const polls = () => calls.filter((c) => c.method === 'GET' && c.path === '/api/pay/orders/o-1').length;

function open(o = order()) {
  const onPaid = vi.fn();
  const onClose = vi.fn();
  const claimed = new Set<string>();
  const claim = (id: string) => (claimed.has(id) ? false : (claimed.add(id), true));
  const view = render(<PaymentDialog order={o} onClose={onClose} onPaid={onPaid} claimAnnouncement={claim} />);
  return { onPaid, onClose, view, claim };
}

describe('the payment dialog', () => {
  it('polls 3 s after the channel is picked, then every 3 s, and stops once the order is closed', async () => {
    open();
    fireEvent.click(screen.getByRole('button', { name: /微信支付/ }));
    await flush();
    expect(screen.getByAltText('微信扫码支付')).toHaveAttribute('src', 'data:image/png;base64,AAAA');
    expect(polls()).toBe(0);
    await advance(2999);
    expect(polls()).toBe(0);
    await advance(1);
    expect(polls()).toBe(1);
    await advance(3000);
    expect(polls()).toBe(2);
    status = 'cancelled';
    await advance(3000);
    expect(screen.getByText('订单已过期关闭，请返回重新下单')).toBeInTheDocument();
    await advance(9000);
    expect(polls()).toBe(3);
  });

  it('announces once when a poll and 我已完成支付 both see the payment', async () => {
    const { onPaid } = open();
    fireEvent.click(screen.getByRole('button', { name: /微信支付/ }));
    await flush();
    status = 'paid';
    // The manual check goes out just before the poll's tick; both answers arrive together.
    fireEvent.click(screen.getByRole('button', { name: '我已完成支付' }));
    await advance(3000);
    await advance(3000);
    expect(onPaid).toHaveBeenCalledTimes(1);
    expect(toasts.shown.filter((t) => t.message === '充值成功，16,500 积分已到账')).toHaveLength(1);
  });

  it('a dialog opened again for the same order does not announce it a second time', async () => {
    const first = open();
    fireEvent.click(screen.getByRole('button', { name: /微信支付/ }));
    status = 'paid';
    await advance(3000);
    first.view.unmount();
    const onPaid = vi.fn();
    render(<PaymentDialog order={order()} onClose={() => {}} onPaid={onPaid} claimAnnouncement={first.claim} />);
    fireEvent.click(screen.getByRole('button', { name: /微信支付/ }));
    await advance(3000);
    expect(first.onPaid).toHaveBeenCalledTimes(1);
    expect(onPaid).not.toHaveBeenCalled();
    expect(toasts.shown.filter((t) => t.message.startsWith('充值成功'))).toHaveLength(1);
  });

  it.each([
    ['pending', 'success', '支付确认中，请稍候几秒后重试'],
    ['cancelled', 'error', '订单未完成支付'],
  ])('我已完成支付 on a %s order shows a %s toast', async (now, type, message) => {
    open();
    fireEvent.click(screen.getByRole('button', { name: /微信支付/ }));
    await flush();
    status = now;
    fireEvent.click(screen.getByRole('button', { name: '我已完成支付' }));
    await flush();
    expect(toasts.shown).toContainEqual({ type, message });
  });

  it.each([
    ['a javascript: address', 'javascript:alert(document.cookie)'],
    ['an address on the app\'s own origin', `${window.location.origin}/pay`],
    ['a relative path', '/pay/abc'],
  ])('never frames nor opens %s: a failed start with 重试', async (_name, payUrl) => {
    payReply = { channel: 'alipay', payUrl };
    open();
    fireEvent.click(screen.getByRole('button', { name: /支付宝/ }));
    await flush();
    expect(screen.getByText('发起支付失败')).toBeInTheDocument();
    expect(document.querySelector('iframe')).toBeNull();
    payReply = { channel: 'alipay', payUrl: 'https://pay.example.com/p/1' };
    fireEvent.click(screen.getByRole('button', { name: '重试' }));
    await flush();
    const frame = document.querySelector('iframe')!;
    expect(frame).toHaveAttribute('src', 'https://pay.example.com/p/1');
    expect(frame).toHaveAttribute('sandbox', 'allow-scripts allow-forms allow-same-origin allow-popups');
  });

  it('shows a QR code that is markup as nothing, and a reply with neither QR nor page as the status line alone', async () => {
    payReply = { channel: 'wechat', qrCode: '<img src=x onerror=alert(1)>' };
    open(order({ expiresAt: undefined }));
    fireEvent.click(screen.getByRole('button', { name: /微信支付/ }));
    await flush();
    expect(document.querySelector('.bl-pay img, .bl-pay iframe')).toBeNull();
    expect(screen.getByText(/等待支付确认…（订单即将关闭）/)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '我已完成支付' })).toBeEnabled();
  });

  it('keeps waiting past the window while the service says pending', async () => {
    open(order({ expiresAt: new Date(NOW + 4000).toISOString() }));
    fireEvent.click(screen.getByRole('button', { name: /微信支付/ }));
    await flush();
    expect(screen.getByText(/（剩余 00:04）/)).toBeInTheDocument();
    await advance(6000);
    expect(screen.getByText(/等待支付确认…（订单即将关闭）/)).toBeInTheDocument();
    expect(polls()).toBe(2);
  });

  it('in the program opens the pay page through the opener, frames nothing, keeps polling and offers to open it again', async () => {
    shell = installFakeShell();
    payReply = { channel: 'alipay', payUrl: 'https://pay.example.com/p/1' };
    const { onPaid } = open();
    fireEvent.click(screen.getByRole('button', { name: /支付宝/ }));
    await flush();
    expect(shell.opened).toEqual(['https://pay.example.com/p/1']);
    expect(document.querySelector('iframe')).toBeNull();
    expect(screen.getByText('已在系统浏览器中打开支付宝支付页面，请在浏览器中完成支付')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '重新打开支付页面' }));
    await flush();
    expect(shell.opened).toHaveLength(2);
    status = 'paid';
    await advance(3000);
    expect(onPaid).toHaveBeenCalledTimes(1);
  });

  // xdg-open that ended non-zero, or none at all: the shell rejects, and the dialog says so with
  // the address to copy, never that the page is open.
  it('in the program tells when no browser could be opened, with the address, until one is', async () => {
    shell = installFakeShell();
    payReply = { channel: 'alipay', payUrl: 'https://pay.example.com/p/1' };
    shell.failNext('plugin:opener|open_url', '未找到 xdg-open，无法打开系统浏览器');
    open();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fireEvent.click(screen.getByRole('button', { name: /支付宝/ }));
    await flush();
    expect(screen.getByText('无法打开系统浏览器，请复制下面的地址到浏览器中完成支付')).toBeInTheDocument();
    expect(screen.getByRole('textbox', { name: '支付页面地址' })).toHaveValue('https://pay.example.com/p/1');
    expect(screen.queryByText(/已在系统浏览器中打开/)).toBeNull();
    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    fireEvent.click(screen.getByRole('button', { name: '复制地址' }));
    await flush();
    expect(writeText).toHaveBeenCalledWith('https://pay.example.com/p/1');
    vi.unstubAllGlobals();
    fireEvent.click(screen.getByRole('button', { name: '重新打开支付页面' }));
    await flush();
    expect(screen.getByText('已在系统浏览器中打开支付宝支付页面，请在浏览器中完成支付')).toBeInTheDocument();
    expect(screen.queryByRole('textbox', { name: '支付页面地址' })).toBeNull();
  });
});
