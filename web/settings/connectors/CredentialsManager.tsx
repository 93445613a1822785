// 平台账号: the workspace's platform accounts, an add form (key fields, or a QR sign-in handed to
// the agent), overwriting and clearing fields, tests, the default account and the usage log.
// Typed values live in this component's memory only and go away when it unmounts.
import { messageOf } from '../../core/api/apiError';
import { useMemo, useState } from 'react';
import { clipped, shownName } from '../../core/display';
import { confirmDialog } from '../../core/notices/confirm';
import { toast } from '../../core/notices/toast';
import { useAuthStore } from '../../core/session/authStore';
import { useUIStore } from '../../core/ui/uiStore';
import {
  createCredential,
  deleteCredential,
  fetchCredentialUsages,
  fetchCredentials,
  setDefaultCredential,
  updateCredential,
  verifyCredential,
  type CredentialUsage,
  type PlatformCredential,
} from './credentialsApi';
import { firstOf, LOAD_FAILED, LoadFailed, MoreNote } from '../lists/listStates';
import { useWorkspaceList } from './useWorkspaceList';
import {
  appSecretPrompt,
  collectAddFields,
  formatCredentialTime,
  overwritePatch,
  platformName,
  qrLoginPrompt,
  shownStatus,
  statusMeta,
  type CustomRow,
} from './credentialRules';

export function CredentialFieldInput({ fType, value, onChange, placeholder, label }: { fType: string; value: string; onChange: (v: string) => void; placeholder?: string; label?: string }) {
  if (fType === 'longtext') {
    return (
      <div className="secrets-longtext">
        <textarea className="secrets-textarea" rows={4} value={value} placeholder="粘贴长文本凭据…" aria-label={label} onChange={(e) => onChange(e.target.value)} />
        {value !== '' && <div className="secrets-note">{`${value.length} 字符 · 明文可见，保存后即时加密`}</div>}
      </div>
    );
  }
  return (
    <input
      className="secrets-input"
      type={fType === 'text' ? 'text' : 'password'}
      autoComplete={fType === 'text' ? 'off' : 'new-password'}
      value={value}
      placeholder={placeholder}
      aria-label={label}
      onChange={(e) => onChange(e.target.value)}
    />
  );
}

function Badge({ platform, size }: { platform: string; size: 'small' | 'large' }) {
  const label = platformName(platform);
  return (
    <span className={`secrets-badge ${size}`} data-platform={platform} aria-hidden="true">
      {Array.from(label)[0] ?? '?'}
    </span>
  );
}

const Icon = ({ d }: { d: string }) => (
  <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
    <path d={d} />
  </svg>
);

const ICONS = {
  test: 'M22 12h-4l-3 9L9 3l-3 9H2',
  star: 'M12 2l3.1 6.3 6.9 1-5 4.9 1.2 6.8L12 17.8 5.8 21l1.2-6.8-5-4.9 6.9-1z',
  log: 'M4 6h16M4 12h16M4 18h10',
  edit: 'M12 20h9M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z',
  trash: 'M3 6h18M8 6V4h8v2M19 6l-1 14H6L5 6',
  lock: 'M5 11h14v10H5zM8 11V7a4 4 0 0 1 8 0v4',
};

interface AddForm {
  alias: string;
  kind: 'api' | 'session';
  values: Record<string, string>;
  rows: CustomRow[];
}

// Two rows added within one millisecond still get distinct keys.
let rowSeq = 0;
const nextRowUid = () => `cf_${Date.now()}_${rowSeq++}`;

const EMPTY_FORM: AddForm = { alias: '', kind: 'api', values: {}, rows: [] };

/** Drawn at most: platform tabs, account cards of a platform, log rows, field names of a card; the rest are counted. */
export const SHOWN = { platforms: 50, cards: 100, log: 100, keys: 20 } as const;

const NO_ITEMS: PlatformCredential[] = [];

interface Overwrite {
  credential: PlatformCredential;
  values: Record<string, string>;
  removals: Set<string>;
}

export function CredentialsManager({ onClose }: { onClose: () => void }) {
  const { list, error, load, mounted } = useWorkspaceList(fetchCredentials);
  const [platform, setPlatform] = useState('wechat_mp');
  const [form, setForm] = useState<AddForm>(EMPTY_FORM);
  const [overwrite, setOverwrite] = useState<Overwrite | null>(null);
  const [log, setLog] = useState<{ id: string; items: CredentialUsage[] | null; error?: string } | null>(null);
  const [testing, setTesting] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  const label = platformName(platform);
  const templates = list?.fieldTemplates[platform] ?? [];
  const items = list?.items ?? NO_ITEMS;
  // One pass over the accounts, whatever their number: the cards of each platform.
  const byPlatform = useMemo(() => {
    const map = new Map<string, PlatformCredential[]>();
    for (const c of items) {
      const group = map.get(c.platform);
      if (group) group.push(c);
      else map.set(c.platform, [c]);
    }
    return map;
  }, [items]);
  const cards = firstOf(byPlatform.get(platform) ?? NO_ITEMS, SHOWN.cards);
  const platforms = firstOf(list?.platforms ?? [], SHOWN.platforms);

  const choosePlatform = (key: string) => {
    setPlatform(key);
    setOverwrite(null);
    setLog(null);
  };

  const handOver = (prompt: string, notice: string) => {
    useUIStore.getState().setInputText(prompt);
    onClose();
    toast.info(notice);
  };

  const add = async () => {
    const ws = useAuthStore.getState().currentWorkspaceId;
    if (!ws) return;
    const alias = form.alias.trim();
    if (alias === '') {
      toast.error('账号别名不能为空');
      return;
    }
    if (form.kind === 'session') {
      handOver(qrLoginPrompt(label, alias), '已填好指令，发送后助手会发二维码给你扫码');
      return;
    }
    const collected = collectAddFields(label, templates, form.values, form.rows);
    if ('error' in collected) {
      toast.error(collected.error);
      return;
    }
    setSaving(true);
    try {
      await createCredential(ws, platform, alias, collected.fields, { kind: 'api' });
      toast.success(`账号「${alias}」已添加`);
      if (mounted.current) setForm(EMPTY_FORM);
      void load();
    } catch (err) {
      toast.error(messageOf(err, '添加失败'));
    } finally {
      if (mounted.current) setSaving(false);
    }
  };

  const guideAppSecret = () => {
    const appid = (form.values['appid'] ?? '').trim();
    if (appid === '') {
      toast.error('请先在上方填写 appid，再点这里引导获取');
      return;
    }
    handOver(appSecretPrompt(form.alias.trim() || '公众号主号', appid), '已填好指令，发送后跟着助手的引导扫码即可');
  };

  const saveOverwrite = async () => {
    const ws = useAuthStore.getState().currentWorkspaceId;
    if (!ws || !overwrite) return;
    const patch = overwritePatch(overwrite.values, overwrite.removals);
    if (!patch) {
      toast.info('没有需要保存的改动');
      return;
    }
    setSaving(true);
    try {
      await updateCredential(ws, overwrite.credential.id, patch);
      toast.success(`账号「${shownName(overwrite.credential.name, 100)}」已更新`);
      if (mounted.current) setOverwrite(null);
      void load();
    } catch (err) {
      toast.error(messageOf(err, '保存失败'));
    } finally {
      if (mounted.current) setSaving(false);
    }
  };

  const test = async (c: PlatformCredential) => {
    const ws = useAuthStore.getState().currentWorkspaceId;
    if (!ws) return;
    setTesting(c.id);
    try {
      const result = await verifyCredential(ws, c.id);
      const meta = statusMeta(result.status);
      const text = `${shownName(c.name, 100)}：${meta.label}${result.note ? ` · ${clipped(result.note, 300)}` : ''}`;
      if (result.status === 'valid') toast.success(text);
      else if (result.status === 'invalid') toast.error(text);
      else if (result.status === 'restricted') toast.info(`${shownName(c.name, 100)}：${meta.label} —— 凭据本身没问题，是账号被平台限制。${clipped(result.note ?? '', 300)}`);
      else toast.info(text);
      void load();
    } catch (err) {
      toast.error(messageOf(err, '校验失败'));
    } finally {
      if (mounted.current) setTesting(null);
    }
  };

  const makeDefault = async (c: PlatformCredential) => {
    const ws = useAuthStore.getState().currentWorkspaceId;
    if (!ws) return;
    try {
      await setDefaultCredential(ws, c.id);
      toast.success(`「${shownName(c.name, 100)}」已设为默认账号`);
      void load();
    } catch (err) {
      toast.error(messageOf(err, '设置失败'));
    }
  };

  const readLog = async (c: PlatformCredential) => {
    const ws = useAuthStore.getState().currentWorkspaceId;
    if (!ws) return;
    setLog({ id: c.id, items: null });
    let next: { id: string; items: CredentialUsage[] | null; error?: string };
    try {
      next = { id: c.id, items: (await fetchCredentialUsages(ws, c.id)).items };
    } catch (err) {
      next = { id: c.id, items: null, error: messageOf(err, LOAD_FAILED) };
    }
    if (mounted.current) setLog((open) => (open?.id === c.id ? next : open));
  };

  const toggleLog = (c: PlatformCredential) => {
    if (log?.id === c.id) setLog(null);
    else void readLog(c);
  };

  const remove = async (c: PlatformCredential) => {
    const ws = useAuthStore.getState().currentWorkspaceId;
    if (!ws) return;
    if (!(await confirmDialog(`删除账号「${shownName(c.name, 100)}」？相关工具将无法再使用该凭据。`, '删除账号'))) return;
    try {
      await deleteCredential(ws, c.id);
      toast.success(`账号「${shownName(c.name, 100)}」已删除`);
      void load();
    } catch (err) {
      toast.error(messageOf(err, '删除失败'));
    }
  };

  const setValue = (key: string, value: string) => setForm((f) => ({ ...f, values: { ...f.values, [key]: value } }));
  const setRow = (uid: string, patch: Partial<CustomRow>) => setForm((f) => ({ ...f, rows: f.rows.map((r) => (r.uid === uid ? { ...r, ...patch } : r)) }));

  return (
    <div className="secrets-manager">
      {error !== null && <LoadFailed text={error} onRetry={() => void load()} />}
      <div className="secrets-platforms" role="tablist" aria-label="平台">
        {platforms.shown.map((key) => {
          const count = byPlatform.get(key)?.length ?? 0;
          return (
            <button key={key} type="button" role="tab" aria-selected={key === platform} className={key === platform ? 'secrets-platform active' : 'secrets-platform'} onClick={() => choosePlatform(key)}>
              <Badge platform={key} size="small" />
              <span>{shownName(platformName(key), 40)}</span>
              {count > 0 && <span className="secrets-count">{count}</span>}
            </button>
          );
        })}
        <MoreNote more={platforms.more} what="个平台" />
      </div>

      <div className="secrets-cards">
        {list !== null && cards.shown.length === 0 && <div className="secrets-empty">{`还没有 ${shownName(label, 40)} 账号，先在下面添加一个`}</div>}
        {cards.shown.map((c) => {
          const keys = firstOf(c.fieldKeys, SHOWN.keys);
          const status = shownStatus(c);
          return (
            <div key={c.id} className="secrets-card" data-testid="credential-card">
              <div className="secrets-card-main">
                <Badge platform={c.platform} size="large" />
                <div className="secrets-card-body">
                  <div className="secrets-card-title">
                    <span className="secrets-card-name">{shownName(c.name)}</span>
                    {c.isDefault && <span className="secrets-tag default">默认</span>}
                    <span className="secrets-tag" data-tone={status.tone}>
                      {status.label}
                    </span>
                    <span className="secrets-tag kind">{c.kind === 'session' ? '扫码登录态' : '密钥'}</span>
                  </div>
                  <div className="secrets-keys">
                    {c.fieldKeys.length === 0 ? <span className="secrets-muted">自定义字段</span> : keys.shown.map((k) => <code key={k}>{clipped(k, 100)}</code>)}
                    {keys.more > 0 && <span className="secrets-muted">{`等 ${c.fieldKeys.length} 个字段`}</span>}
                  </div>
                  <div className="secrets-meta">
                    {c.expiresAt && <span>{`有效期至 ${formatCredentialTime(c.expiresAt)}`}</span>}
                    <span>{`最后使用 ${formatCredentialTime(c.lastUsedAt)}`}</span>
                    {c.lastVerifiedAt && <span>{`上次校验 ${formatCredentialTime(c.lastVerifiedAt)}`}</span>}
                    {c.statusNote && <span>{clipped(c.statusNote, 300)}</span>}
                  </div>
                </div>
                <span className="secrets-encrypted" title="AES-256-GCM 加密存储，接口不返回值">
                  <Icon d={ICONS.lock} />
                  已加密
                </span>
                <div className="secrets-ops">
                  <button type="button" title="测试连接" aria-label="测试连接" disabled={testing === c.id} onClick={() => void test(c)}>
                    <Icon d={ICONS.test} />
                  </button>
                  {!c.isDefault && (
                    <button type="button" title="设为默认账号" aria-label="设为默认账号" onClick={() => void makeDefault(c)}>
                      <Icon d={ICONS.star} />
                    </button>
                  )}
                  <button type="button" title="使用记录" aria-label="使用记录" aria-expanded={log?.id === c.id} onClick={() => toggleLog(c)}>
                    <Icon d={ICONS.log} />
                  </button>
                  <button type="button" title="覆盖凭据" aria-label="覆盖凭据" onClick={() => setOverwrite({ credential: c, values: {}, removals: new Set() })}>
                    <Icon d={ICONS.edit} />
                  </button>
                  <button type="button" title="删除" aria-label="删除" className="danger" onClick={() => void remove(c)}>
                    <Icon d={ICONS.trash} />
                  </button>
                </div>
              </div>
              {log?.id === c.id && <UsageLog log={log} onRetry={() => void readLog(c)} />}
            </div>
          );
        })}
        <MoreNote more={cards.more} what="个账号" />
      </div>

      {overwrite ? (
        <div className="secrets-form" aria-label="覆盖凭据">
          <div className="secrets-banner">
            <Icon d={ICONS.edit} />
            <span>{`正在覆盖「${shownName(overwrite.credential.name, 100)}」的凭据 · 留空表示保留原值，只填要改的字段`}</span>
            <button type="button" className="frame-btn" onClick={() => setOverwrite(null)}>
              取消
            </button>
          </div>
          {overwrite.credential.fieldKeys.map((key) => {
            const type = templates.find((t) => t.key === key)?.type ?? 'password';
            return (
              <div key={key} className="secrets-field">
                <label className="secrets-label">
                  <code>{key}</code>
                </label>
                <CredentialFieldInput
                  fType={type}
                  value={overwrite.values[key] ?? ''}
                  placeholder="留空则不修改"
                  label={key}
                  onChange={(v) => setOverwrite((o) => (o ? { ...o, values: { ...o.values, [key]: v } } : o))}
                />
                <label className="secrets-check">
                  <input
                    type="checkbox"
                    checked={overwrite.removals.has(key)}
                    onChange={(e) =>
                      setOverwrite((o) => {
                        if (!o) return o;
                        const removals = new Set(o.removals);
                        if (e.target.checked) removals.add(key);
                        else removals.delete(key);
                        return { ...o, removals };
                      })
                    }
                  />
                  清除该字段
                </label>
              </div>
            );
          })}
          <button type="button" className="frame-btn primary secrets-submit" disabled={saving} onClick={() => void saveOverwrite()}>
            {saving ? '保存中…' : '保存修改'}
          </button>
        </div>
      ) : (
        <div className="secrets-form" aria-label="添加账号">
          <div className="secrets-form-title">
            <h4>{`添加「${label}」账号`}</h4>
            <span className="secrets-muted">凭据保存后加密，无法再查看</span>
          </div>
          <div className="secrets-field">
            <label className="secrets-label" htmlFor="secrets-alias">
              账号别名 <span className="secrets-required">*</span>
            </label>
            <input
              id="secrets-alias"
              className="secrets-input"
              value={form.alias}
              placeholder={platform === 'custom' ? '如：备用账号A' : '如：主号'}
              onChange={(e) => setForm((f) => ({ ...f, alias: e.target.value }))}
            />
          </div>
          <div className="secrets-field">
            <span className="secrets-label">凭据类型</span>
            <div className="secrets-choices" role="radiogroup" aria-label="凭据类型">
              {(
                [
                  ['api', '密钥', '手动填写接口密钥，长期有效'],
                  ['session', '扫码登录态', '助手用浏览器扫码登录，登录态自动加密保存'],
                ] as const
              ).map(([kind, title, note]) => (
                <button key={kind} type="button" role="radio" aria-checked={form.kind === kind} className={form.kind === kind ? 'secrets-choice active' : 'secrets-choice'} onClick={() => setForm((f) => ({ ...f, kind }))}>
                  <strong>{title}</strong>
                  <span>{note}</span>
                </button>
              ))}
            </div>
          </div>
          {form.kind === 'api' && (
            <>
              {templates.map((t) => (
                <div key={t.key} className="secrets-field">
                  <label className="secrets-label">
                    <code>{t.key}</code>
                    {t.type === 'password' && <span className="secrets-secret-tag">机密</span>}
                  </label>
                  <CredentialFieldInput fType={t.type} value={form.values[t.key] ?? ''} placeholder={t.type === 'password' ? '填入后仅以密文保存' : t.key} label={t.key} onChange={(v) => setValue(t.key, v)} />
                </div>
              ))}
              {platform === 'wechat_mp' && (
                <div className="secrets-guide">
                  没有 appSecret？
                  <button type="button" className="secrets-link" onClick={guideAppSecret}>
                    让助手引导获取 →
                  </button>
                </div>
              )}
              <div className="secrets-field">
                <span className="secrets-label">自定义字段</span>
                {form.rows.map((row) => (
                  <div key={row.uid} className="secrets-custom-row">
                    <input
                      className="secrets-input secrets-custom-key"
                      value={row.key}
                      placeholder="字段名（如 API_KEY）"
                      aria-label="字段名"
                      onChange={(e) => setRow(row.uid, { key: e.target.value.toUpperCase() })}
                    />
                    <input className="secrets-input" type="password" autoComplete="new-password" value={row.value} placeholder="值" aria-label="值" onChange={(e) => setRow(row.uid, { value: e.target.value })} />
                    <button type="button" className="secrets-row-remove" title="移除此字段" aria-label="移除此字段" onClick={() => setForm((f) => ({ ...f, rows: f.rows.filter((r) => r.uid !== row.uid) }))}>
                      ×
                    </button>
                  </div>
                ))}
                <button type="button" className="secrets-add-row" onClick={() => setForm((f) => ({ ...f, rows: [...f.rows, { uid: nextRowUid(), key: '', value: '' }] }))}>
                  ＋ 添加字段
                </button>
              </div>
            </>
          )}
          <button type="button" className="frame-btn primary secrets-submit" disabled={saving} onClick={() => void add()}>
            {saving ? '保存中…' : form.kind === 'session' ? '交给助手扫码登录' : `添加${label}账号`}
          </button>
        </div>
      )}
    </div>
  );
}

function UsageLog({ log, onRetry }: { log: { items: CredentialUsage[] | null; error?: string }; onRetry: () => void }) {
  if (log.error !== undefined) return <LoadFailed text={log.error} onRetry={onRetry} />;
  if (log.items === null) return <div className="secrets-log secrets-muted">加载中…</div>;
  const rows = firstOf(log.items, SHOWN.log);
  return (
    <div className="secrets-log" aria-label="使用记录">
      {rows.shown.length === 0 ? (
        <div className="secrets-muted">暂无记录</div>
      ) : (
        rows.shown.map((item) => {
          const what = clipped(item.detail ?? item.action, 300);
          return (
            <div key={item.id} className="secrets-log-row">
              <span className="secrets-log-text" title={what}>
                {what}
              </span>
              <span className="secrets-muted">{formatCredentialTime(item.createdAt)}</span>
            </div>
          );
        })
      )}
      <MoreNote more={rows.more} what="条记录" />
    </div>
  );
}
