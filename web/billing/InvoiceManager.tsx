// 发票管理: invoice titles, the paid orders not yet invoiced, one application over the ticked
// orders, the applications with their state, and the PDF of an issued one.
import { useCallback, useEffect, useRef, useState } from 'react';
import { messageOf } from '../core/api/apiError';
import { clipped, shownName } from '../core/display';
import { toast } from '../core/notices/toast';
import { openUrl } from '../desktop/share';
import {
  applyInvoice,
  cancelInvoice,
  createInvoiceTitle,
  deleteInvoiceTitle,
  fetchEligibleInvoiceOrders,
  fetchInvoicePdf,
  fetchInvoices,
  fetchInvoiceTitles,
} from './api';
import {
  fenToYuan,
  formatOrderDateTime,
  INVOICE_STATUS_LABELS,
  invoiceCounts,
  keepEligible,
  labelOf,
  openableAddress,
  pickTitle,
  sumFen,
  titleBody,
  titleFormError,
  type TitleForm,
} from './rules';
import { LoadFailed, MoreNote, SHOWN, shownPart } from './listParts';
import type { EligibleOrder, Invoice, InvoiceTitle } from './types';

/** A PDF address the client may not open (not a web address): why nothing opens. */
const PDF_REFUSED = 'PDF 地址无效，无法打开';

// The status is the service's text: only the known ones name a style.
const statusClass = (status: string) => (Object.prototype.hasOwnProperty.call(INVOICE_STATUS_LABELS, status) ? status : 'other');

const EMPTY_FORM: TitleForm = { titleType: 'company', title: '', taxNo: '', email: '', phone: '' };

export function InvoiceManager() {
  const [titles, setTitles] = useState<InvoiceTitle[]>([]);
  const [eligible, setEligible] = useState<EligibleOrder[]>([]);
  const [invoices, setInvoices] = useState<Invoice[]>([]);
  const [selectedTitle, setSelectedTitle] = useState<string | null>(null);
  const [selected, setSelected] = useState<string[]>([]);
  const [loading, setLoading] = useState(true);
  // Why the first load failed: nothing was ever loaded, so the tab shows that and 重试, no empty lists.
  const [firstLoadError, setFirstLoadError] = useState<string | null>(null);
  const loaded = useRef(false);
  const [submitting, setSubmitting] = useState(false);
  const [formOpen, setFormOpen] = useState(false);
  const [form, setForm] = useState<TitleForm>(EMPTY_FORM);
  const seq = useRef(0);

  const load = useCallback(async () => {
    const mine = ++seq.current;
    setLoading(true);
    try {
      const [t, e, i] = await Promise.all([fetchInvoiceTitles(), fetchEligibleInvoiceOrders(), fetchInvoices()]);
      if (mine !== seq.current) return;
      loaded.current = true;
      setFirstLoadError(null);
      setTitles(t.titles);
      setEligible(e.orders);
      setInvoices(i.invoices);
      setSelectedTitle((held) => pickTitle(t.titles, held));
      setSelected((held) => keepEligible(held, e.orders));
    } catch (err) {
      if (mine !== seq.current) return;
      const message = messageOf(err, '发票数据加载失败');
      // Later loads keep the lists held and say why in a toast.
      if (loaded.current) toast.error(message);
      else setFirstLoadError(message);
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const chosen = titles.find((t) => t.id === selectedTitle);
  const byId = new Map(eligible.map((o) => [o.id, o]));
  const selectedFen = sumFen(selected.map((id) => byId.get(id) ?? { amountFen: 0 }));
  const ticked = new Set(selected);
  const titlesPart = shownPart(titles, SHOWN.titles);
  const eligiblePart = shownPart(eligible, SHOWN.eligible);
  const invoicesPart = shownPart(invoices, SHOWN.invoices);
  const allTicked = eligible.length > 0 && selected.length === eligible.length;
  const { inProgress, issued } = invoiceCounts(invoices);

  const saveTitle = async () => {
    const problem = titleFormError(form);
    if (problem) {
      toast.error(problem);
      return;
    }
    try {
      await createInvoiceTitle(titleBody(form));
      toast.success('发票抬头已保存');
      setFormOpen(false);
      setForm((f) => ({ ...EMPTY_FORM, titleType: f.titleType }));
      void load();
    } catch (err) {
      toast.error(messageOf(err, '保存抬头失败'));
    }
  };

  const removeTitle = async (id: string) => {
    try {
      await deleteInvoiceTitle(id);
      if (id === selectedTitle) setSelectedTitle(null);
      void load();
    } catch (err) {
      toast.error(messageOf(err, '删除抬头失败'));
    }
  };

  const apply = async () => {
    if (!chosen) {
      toast.error('请先选择或添加发票抬头');
      return;
    }
    if (selected.length === 0) {
      toast.error('请选择要开票的订单');
      return;
    }
    setSubmitting(true);
    try {
      await applyInvoice({ titleId: chosen.id, orderIds: selected });
      toast.success('开票申请已提交，财务处理后会发送邮件');
      setSelected([]);
      void load();
    } catch (err) {
      toast.error(messageOf(err, '提交失败'));
    } finally {
      setSubmitting(false);
    }
  };

  const cancel = async (id: string) => {
    try {
      await cancelInvoice(id);
      toast.success('申请已取消');
      void load();
    } catch (err) {
      toast.error(messageOf(err, '取消失败'));
    }
  };

  const openPdf = async (id: string) => {
    try {
      const reply = await fetchInvoicePdf(id);
      const url = reply?.url;
      if (typeof url !== 'string' || url === '') {
        toast.error('PDF 尚未生成');
        return;
      }
      // The opener takes only web, mail and phone addresses: another one is refused, and said so.
      if (!openableAddress(url)) {
        console.warn('[billing] invoice PDF address refused:', clipped(url, 200));
        toast.error(PDF_REFUSED);
        return;
      }
      await openUrl(url);
    } catch (err) {
      toast.error(messageOf(err, 'PDF 尚未生成'));
    }
  };

  const toggle = (id: string) => setSelected((s) => (s.includes(id) ? s.filter((x) => x !== id) : [...s, id]));

  if (loading) {
    return (
      <div className="bl-center tall">
        <span className="spinner" />
      </div>
    );
  }
  if (firstLoadError) return <LoadFailed what="发票数据加载失败" message={firstLoadError} onRetry={() => void load()} />;

  const company = form.titleType === 'company';
  return (
    <div className="bl-invoices">
      <div className="bl-inv-head">
        <span aria-hidden="true">🧾</span>
        <div>
          <h3>发票管理</h3>
          <p className="bl-muted">电子普通发票 · 财务开具后发送到你的邮箱</p>
        </div>
        <span className="bl-inv-badge">仅支持普票</span>
      </div>
      <div className="bl-inv-summary">
        <div className="bl-inv-card wide">
          <span>可开票金额</span>
          <b>¥{fenToYuan(sumFen(eligible))}</b>
          <small>{eligible.length} 笔已支付订单待申请</small>
        </div>
        <div className="bl-inv-card">
          <span>处理中</span>
          <b>{inProgress}</b>
          <small>财务正在处理</small>
        </div>
        <div className="bl-inv-card">
          <span>已开具</span>
          <b>{issued}</b>
          <small>可下载 PDF</small>
        </div>
      </div>
      <div className="bl-inv-columns">
        <div className="bl-inv-steps">
          <section className="bl-inv-panel">
            <div className="bl-inv-panel-head">
              <span className="bl-step">1</span>
              <b>选择发票抬头</b>
              <span className="bl-muted">{titles.length} 个抬头</span>
            </div>
            {titles.length === 0 ? (
              <div className="bl-empty-block">
                <b>还没有发票抬头</b>
                <span className="bl-muted">添加企业或个人抬头后即可申请开票</span>
              </div>
            ) : (
              <div className="bl-titles" role="radiogroup">
                {titlesPart.shown.map((t) => (
                  // The card takes a click anywhere; the choice itself is its text, beside (not
                  // around) the 删除 button, so that no control sits inside another.
                  <div
                    key={t.id}
                    className={t.id === selectedTitle ? 'bl-title-card selected' : 'bl-title-card'}
                    onClick={() => setSelectedTitle(t.id)}
                  >
                    <div
                      className="bl-title-choice"
                      role="radio"
                      aria-checked={t.id === selectedTitle}
                      tabIndex={0}
                      onKeyDown={(e) => {
                        if (e.key === 'Enter' || e.key === ' ') setSelectedTitle(t.id);
                      }}
                    >
                      <div className="bl-title-name">
                        {shownName(t.title)}
                        <span className="bl-tag">{t.titleType === 'company' ? '企业' : '个人'}</span>
                        {t.isDefault && <span className="bl-tag">默认</span>}
                      </div>
                      <div className="bl-muted">{[shownName(t.taxNo || '无需税号'), shownName(t.email)].join(' · ')}</div>
                    </div>
                    <button
                      type="button"
                      className="frame-btn"
                      onClick={(e) => {
                        e.stopPropagation();
                        void removeTitle(t.id);
                      }}
                    >
                      删除
                    </button>
                  </div>
                ))}
              </div>
            )}
            <MoreNote more={titlesPart.more} unit="个抬头" />
            <button type="button" className="frame-btn bl-add-title" onClick={() => setFormOpen((o) => !o)}>
              {formOpen ? '收起表单' : '＋ 添加抬头'}
            </button>
            {formOpen && (
              <div className="bl-title-form">
                <div className="bl-field">
                  <span>抬头类型</span>
                  <div className="bl-type-choice" role="radiogroup">
                    {(['company', 'personal'] as const).map((k) => (
                      <label key={k}>
                        <input
                          type="radio"
                          name="bl-title-type"
                          checked={form.titleType === k}
                          onChange={() => setForm((f) => ({ ...f, titleType: k }))}
                        />
                        {k === 'company' ? '企业' : '个人'}
                      </label>
                    ))}
                  </div>
                </div>
                <label className="bl-field">
                  <span>{company ? '企业名称' : '个人姓名'}</span>
                  <input
                    className="frame-input"
                    placeholder={company ? '请输入营业执照名称' : '请输入姓名'}
                    value={form.title}
                    onChange={(e) => setForm((f) => ({ ...f, title: e.target.value }))}
                  />
                </label>
                {company && (
                  <label className="bl-field">
                    <span>纳税人识别号</span>
                    <input
                      className="frame-input"
                      placeholder="统一社会信用代码"
                      value={form.taxNo}
                      onChange={(e) => setForm((f) => ({ ...f, taxNo: e.target.value.toUpperCase() }))}
                    />
                  </label>
                )}
                <label className="bl-field">
                  <span>接收邮箱</span>
                  <input
                    className="frame-input"
                    type="email"
                    placeholder="用于接收 PDF 发票"
                    value={form.email}
                    onChange={(e) => setForm((f) => ({ ...f, email: e.target.value }))}
                  />
                </label>
                <label className="bl-field">
                  <span>手机号（选填）</span>
                  <input
                    className="frame-input"
                    placeholder="仅用于联系"
                    value={form.phone}
                    onChange={(e) => setForm((f) => ({ ...f, phone: e.target.value }))}
                  />
                </label>
                <div className="bl-form-actions">
                  <button type="button" className="frame-btn primary" onClick={() => void saveTitle()}>
                    保存抬头
                  </button>
                  <button type="button" className="frame-btn" onClick={() => setFormOpen(false)}>
                    取消
                  </button>
                </div>
              </div>
            )}
          </section>
          <section className="bl-inv-panel">
            <div className="bl-inv-panel-head">
              <span className="bl-step">2</span>
              <b>选择订单</b>
              <label className="bl-select-all">
                <input
                  type="checkbox"
                  checked={allTicked}
                  disabled={eligible.length === 0}
                  onChange={() => setSelected(allTicked ? [] : eligible.map((o) => o.id))}
                />
                全选
              </label>
            </div>
            {eligible.length === 0 ? (
              <div className="bl-empty-block">
                <b>暂无可开票订单</b>
                <span className="bl-muted">支付成功的订单会显示在这里</span>
              </div>
            ) : (
              eligiblePart.shown.map((o) => (
                <label key={o.id} className="bl-eligible">
                  <input type="checkbox" checked={ticked.has(o.id)} onChange={() => toggle(o.id)} />
                  <span className="bl-eligible-main">
                    <b>{shownName(o.title)}</b>
                    <small className="bl-muted">
                      {formatOrderDateTime(o.paidAt)} · 订单 {o.id.slice(0, 8)}
                    </small>
                  </span>
                  <b>¥{String(o.amountYuan)}</b>
                </label>
              ))
            )}
            <MoreNote more={eligiblePart.more} unit="笔订单" />
          </section>
        </div>
        <aside className="bl-receipt">
          <div className="bl-receipt-head">
            <b>开票摘要</b>
            <span className="bl-muted">电子普通发票</span>
          </div>
          <div className="bl-receipt-amount">¥{fenToYuan(selectedFen)}</div>
          <div className="bl-muted">已选 {selected.length} 笔订单 · 实付金额</div>
          <dl className="bl-receipt-rows">
            <dt>发票抬头</dt>
            <dd>{chosen?.title ? shownName(chosen.title) : '未选择'}</dd>
            <dt>纳税人识别号</dt>
            <dd>{chosen?.taxNo ? shownName(chosen.taxNo) : '—'}</dd>
            <dt>接收邮箱</dt>
            <dd>{chosen?.email ? shownName(chosen.email) : '未填写'}</dd>
            <dt>开票内容</dt>
            <dd>信息技术服务*技术服务费</dd>
          </dl>
          <p className="bl-receipt-note">✉ 开具后 PDF 发到邮箱，也可在此下载。</p>
          <button
            type="button"
            className="frame-btn primary bl-submit"
            disabled={submitting || !chosen || selected.length === 0}
            onClick={() => void apply()}
          >
            {submitting ? '提交中…' : '提交开票申请'}
          </button>
        </aside>
      </div>
      <section className="bl-inv-panel bl-my-invoices">
        <div className="bl-inv-panel-head">
          <b>我的发票</b>
          <span className="bl-muted">{invoices.length > 0 ? `${invoices.length} 条记录` : '暂无记录'}</span>
        </div>
        {invoices.length === 0 ? (
          <div className="bl-empty-block">
            <b>还没有发票申请</b>
            <span className="bl-muted">选择抬头和订单后，提交第一张开票申请</span>
          </div>
        ) : (
          invoicesPart.shown.map((inv) => (
            <div key={inv.id} className="bl-invoice" data-invoice-id={inv.id}>
              <div className="bl-invoice-main">
                <div>
                  <b>{shownName(inv.title)}</b>
                  <span className={`bl-inv-status ${statusClass(inv.status)}`}>{shownName(labelOf(INVOICE_STATUS_LABELS, inv.status), 40)}</span>
                </div>
                <small className="bl-muted">
                  {formatOrderDateTime(inv.createdAt)} · {shownName(inv.email)}
                  {inv.invoiceNo ? ` · 发票号 ${shownName(inv.invoiceNo)}` : ''}
                </small>
                {inv.rejectReason && <small className="bl-danger">驳回原因：{clipped(inv.rejectReason)}</small>}
              </div>
              <div className="bl-invoice-side">
                <b>¥{String(inv.amountYuan)}</b>
                {inv.pdfUrl && (
                  <button type="button" className="frame-btn" onClick={() => void openPdf(inv.id)}>
                    下载 PDF
                  </button>
                )}
                {inv.status === 'pending' && (
                  <button type="button" className="frame-btn danger" onClick={() => void cancel(inv.id)}>
                    取消
                  </button>
                )}
              </div>
            </div>
          ))
        )}
        <MoreNote more={invoicesPart.more} unit="条发票申请" />
      </section>
    </div>
  );
}
