import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { InvoiceManager } from './InvoiceManager';
import { recordToasts, serveApi, type ApiCall } from './test/testApi';
import type { EligibleOrder, Invoice, InvoiceTitle } from './types';

let titles: InvoiceTitle[];
let eligible: EligibleOrder[];
let invoices: Invoice[];
let pdfUrl: string;
let calls: ApiCall[];
let toasts: ReturnType<typeof recordToasts>;

const eo = (id: string, amountFen: number): EligibleOrder => ({ id, title: `订单${id}`, paidAt: '2026-03-01T10:00:00Z', amountFen, amountYuan: (amountFen / 100).toFixed(2) });

beforeEach(() => {
  titles = [];
  eligible = [eo('aaaaaaaa-1', 990), eo('bbbbbbbb-2', 14900), eo('cccccccc-3', 100)];
  invoices = [];
  pdfUrl = 'https://files.example.com/i.pdf';
  calls = serveApi((path, method) => {
    if (path === '/api/invoices/titles' && method === 'GET') return { body: { titles } };
    if (path === '/api/invoices/eligible-orders') return { body: { orders: eligible } };
    if (path === '/api/invoices' && method === 'GET') return { body: { invoices } };
    if (path.endsWith('/pdf')) return { body: { url: pdfUrl } };
    return undefined;
  });
  toasts = recordToasts();
  vi.spyOn(window, 'open').mockImplementation(() => null);
});

afterEach(() => {
  cleanup();
  toasts.stop();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const posted = (path: string) => calls.filter((c) => c.method === 'POST' && c.path === path).map((c) => c.body);

describe('the invoice manager', () => {
  it('without a title shows the empty receipt and keeps the submit disabled; a company title needs a tax number, typed upper case', async () => {
    render(<InvoiceManager />);
    await screen.findByText('还没有发票抬头');
    fireEvent.click(screen.getByLabelText(/订单aaaaaaaa-1/));
    expect(screen.getByText('未选择')).toBeInTheDocument();
    expect(screen.getByText('未填写')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '提交开票申请' })).toBeDisabled();

    fireEvent.click(screen.getByRole('button', { name: /添加抬头/ }));
    fireEvent.input(screen.getByPlaceholderText('请输入营业执照名称'), { target: { value: '某公司' } });
    fireEvent.input(screen.getByPlaceholderText('用于接收 PDF 发票'), { target: { value: 'f@x.cn' } });
    fireEvent.click(screen.getByRole('button', { name: '保存抬头' }));
    expect(toasts.shown).toContainEqual({ type: 'error', message: '企业抬头必须填写纳税人识别号' });
    expect(posted('/api/invoices/titles')).toEqual([]);
    fireEvent.input(screen.getByPlaceholderText('统一社会信用代码'), { target: { value: '91abc' } });
    expect(screen.getByPlaceholderText('统一社会信用代码')).toHaveValue('91ABC');
    titles = [{ id: 't1', titleType: 'company', title: '某公司', taxNo: '91ABC', email: 'f@x.cn' }];
    fireEvent.click(screen.getByRole('button', { name: '保存抬头' }));
    await screen.findByText('91ABC · f@x.cn');
    expect(posted('/api/invoices/titles')).toEqual([{ titleType: 'company', title: '某公司', taxNo: '91ABC', email: 'f@x.cn' }]);
    expect(screen.getByRole('radio', { name: /某公司/ })).toHaveAttribute('aria-checked', 'true');
  });

  it('sends the ticked orders in ticking order, 全选 ticks all and unticks all', async () => {
    titles = [{ id: 't1', titleType: 'personal', title: '张三', email: 'z@x.cn' }, { id: 't2', titleType: 'company', title: '默认公司', taxNo: 'T', email: 'd@x.cn', isDefault: true }];
    render(<InvoiceManager />);
    await screen.findByText('张三');
    expect(screen.getByRole('radio', { name: /默认公司/ })).toHaveAttribute('aria-checked', 'true');
    const all = screen.getByRole('checkbox', { name: '全选' });
    fireEvent.click(all);
    expect(screen.getAllByRole('checkbox', { checked: true })).toHaveLength(4);
    fireEvent.click(all);
    expect(screen.queryAllByRole('checkbox', { checked: true })).toHaveLength(0);

    fireEvent.click(screen.getByLabelText(/订单bbbbbbbb-2/));
    fireEvent.click(screen.getByLabelText(/订单aaaaaaaa-1/));
    expect(screen.getByText('¥158.90')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '提交开票申请' }));
    await waitFor(() => expect(posted('/api/invoices')).toEqual([{ titleId: 't2', orderIds: ['bbbbbbbb-2', 'aaaaaaaa-1'] }]));
    await screen.findByText('已选 0 笔订单 · 实付金额');
  });

  it('shows records with their states; 取消 only while pending; the PDF opens, a refused address is a failure toast', async () => {
    invoices = [
      { id: 'i1', title: 'A', status: 'processing', createdAt: '', email: 'e', amountYuan: '1.00' },
      { id: 'i2', title: 'B', status: 'issued', createdAt: '', email: 'e', amountYuan: '2.00', pdfUrl: 'x', invoiceNo: 'NO9' },
      { id: 'i3', title: 'C', status: 'weird', createdAt: '', email: 'e', amountYuan: '3.00' },
    ];
    render(<InvoiceManager />);
    await screen.findByText('3 条记录');
    expect(screen.getByText('weird')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '取消' })).toBeNull();
    expect(screen.getByText('财务正在处理').closest('.bl-inv-card')).toHaveTextContent('处理中1');
    fireEvent.click(screen.getByRole('button', { name: '下载 PDF' }));
    await waitFor(() => expect(window.open).toHaveBeenCalledWith('https://files.example.com/i.pdf', '_blank', 'noopener,noreferrer'));
    pdfUrl = 'file:///etc/passwd';
    fireEvent.click(screen.getByRole('button', { name: '下载 PDF' }));
    await waitFor(() => expect(toasts.shown).toContainEqual({ type: 'error', message: 'PDF 地址无效，无法打开' }));
    expect(window.open).toHaveBeenCalledTimes(1);
  });

  it('a failed load says so and keeps what the lists held', async () => {
    invoices = [{ id: 'i1', title: 'A', status: 'issued', createdAt: '', email: 'e', amountYuan: '1.00' }];
    let failing = false;
    calls = serveApi((path, method) => {
      if (path === '/api/invoices/titles' && method === 'GET') return { body: { titles } };
      if (path === '/api/invoices/eligible-orders') return failing ? { status: 500, body: {} } : { body: { orders: eligible } };
      if (path === '/api/invoices' && method === 'GET') return { body: { invoices: failing ? [] : invoices } };
      return undefined;
    });
    render(<InvoiceManager />);
    await screen.findByText('1 条记录');
    // Saving a title reloads the three lists; the second of them fails this time.
    failing = true;
    titles = [{ id: 't1', titleType: 'personal', title: '张三', email: 'f@x.cn' }];
    fireEvent.click(screen.getByRole('button', { name: /添加抬头/ }));
    fireEvent.click(screen.getByRole('radio', { name: '个人' }));
    fireEvent.input(screen.getByPlaceholderText('请输入姓名'), { target: { value: '张三' } });
    fireEvent.input(screen.getByPlaceholderText('用于接收 PDF 发票'), { target: { value: 'f@x.cn' } });
    fireEvent.click(screen.getByRole('button', { name: '保存抬头' }));
    await waitFor(() => expect(toasts.shown).toContainEqual({ type: 'error', message: '请求失败 (500)' }));
    expect(screen.getByText('1 条记录')).toBeInTheDocument();
    expect(screen.getByLabelText(/订单aaaaaaaa-1/)).toBeInTheDocument();
    expect(screen.queryByText('张三')).toBeNull();
  });
});
