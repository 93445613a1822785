// MCP 服务: the workspace's MCP entries, switched on and off or removed, and a form to add one.
// One action runs at a time; a failed one says why and leaves the list and the form as they were.
import { messageOf } from '../../core/api/apiError';
import { useRef, useState } from 'react';
import { confirmDialog } from '../../core/notices/confirm';
import { toast } from '../../core/notices/toast';
import { useAuthStore } from '../../core/session/authStore';
import { clipped, shownName } from '../../core/display';
import { firstOf, LoadFailed, MoreNote } from '../lists/listStates';
import { useWorkspaceList } from './useWorkspaceList';
import { createMcpService, deleteMcpService, fetchMcpServices, mcpCreateBody, updateMcpService, type McpService } from './mcpApi';

interface Form {
  name: string;
  transport: 'http' | 'stdio';
  url: string;
  command: string;
  args: string;
  token: string;
}

const NO_SERVICES: McpService[] = [];
/** Rows drawn at most; the rest are counted under the list. */
export const MCP_SHOWN = 100;

const EMPTY: Form = { name: '', transport: 'http', url: '', command: '', args: '', token: '' };

export function McpServicesPanel() {
  const { list, error, load, mounted } = useWorkspaceList(fetchMcpServices);
  const { shown, more } = firstOf(list ?? NO_SERVICES, MCP_SHOWN);
  const [form, setForm] = useState<Form>(EMPTY);
  const [busy, setBusy] = useState(false);
  // The flag as of now, for clicks that land before a render.
  const busyRef = useRef(false);

  const run = async (action: (ws: string) => Promise<void>, fallback: string) => {
    const ws = useAuthStore.getState().currentWorkspaceId;
    if (!ws || busyRef.current) return false;
    busyRef.current = true;
    setBusy(true);
    try {
      await action(ws);
      await load();
      return true;
    } catch (err) {
      // The broadcast bar lies under this full-window panel: the notice says it here.
      toast.error(messageOf(err, fallback));
      return false;
    } finally {
      busyRef.current = false;
      if (mounted.current) setBusy(false);
    }
  };

  const toggle = (m: McpService) => void run((ws) => updateMcpService(ws, m.id, { enabled: !m.enabled }), '操作失败');

  const remove = async (m: McpService) => {
    if (busyRef.current) return;
    if (!(await confirmDialog(`确定删除 MCP 服务「${shownName(m.name, 100)}」吗？`))) return;
    await run((ws) => deleteMcpService(ws, m.id), '删除失败');
  };

  const target = form.transport === 'http' ? form.url : form.command;
  const canAdd = form.name.trim() !== '' && target.trim() !== '' && !busy;

  const add = async () => {
    if (form.name.trim() === '' || target.trim() === '') return;
    const body = mcpCreateBody(form);
    const added = await run((ws) => createMcpService(ws, body), '添加失败');
    if (added && mounted.current) setForm((f) => ({ ...EMPTY, transport: f.transport }));
  };

  const set = (patch: Partial<Form>) => setForm((f) => ({ ...f, ...patch }));

  return (
    <div className="mcp-panel">
      <div className="mcp-list">
        {error !== null && <LoadFailed text={error} onRetry={() => void load()} />}
        {list !== null && shown.length === 0 && <div className="mcp-empty">还没有添加 MCP 服务</div>}
        {shown.map((m) => {
          const target = clipped(m.transport === 'http' ? m.url : `${m.command} ${m.args}`, 500);
          return (
            <div key={m.id} className="mcp-row" data-testid="mcp-row">
              <div className="mcp-row-text">
                <div className="mcp-row-name">{shownName(m.name)}</div>
                <div className="mcp-row-target" title={target}>
                  {target}
                </div>
              </div>
              <button type="button" className={m.enabled ? 'mcp-state on' : 'mcp-state'} onClick={toggle.bind(null, m)}>
                {m.enabled ? '已启用' : '已停用'}
              </button>
              <button type="button" className="mcp-delete" title="删除" aria-label="删除" onClick={() => void remove(m)}>
                ✕
              </button>
            </div>
          );
        })}
        <MoreNote more={more} what="个 MCP 服务" />
      </div>
      <div className="mcp-form" aria-label="添加 MCP 服务">
        <h4>添加 MCP 服务</h4>
        <label className="secrets-label" htmlFor="mcp-name">
          名称 <span className="secrets-required">*</span>
        </label>
        <input id="mcp-name" className="secrets-input" value={form.name} placeholder="如: 我的搜索服务" onChange={(e) => set({ name: e.target.value })} />
        <div className="secrets-choices" role="radiogroup" aria-label="传输方式">
          {(
            [
              ['http', 'HTTP / SSE', '填服务 URL'],
              ['stdio', '命令行（stdio）', '服务器本机命令'],
            ] as const
          ).map(([key, title, note]) => (
            <button key={key} type="button" role="radio" aria-checked={form.transport === key} className={form.transport === key ? 'secrets-choice active' : 'secrets-choice'} onClick={() => set({ transport: key })}>
              <strong>{title}</strong>
              <span>{note}</span>
            </button>
          ))}
        </div>
        {form.transport === 'http' ? (
          <>
            <label className="secrets-label" htmlFor="mcp-url">
              服务 URL <span className="secrets-required">*</span>
            </label>
            <input id="mcp-url" className="secrets-input" value={form.url} placeholder="https://.../mcp" onChange={(e) => set({ url: e.target.value })} />
          </>
        ) : (
          <>
            <label className="secrets-label" htmlFor="mcp-command">
              命令 <span className="secrets-required">*</span>
            </label>
            <input id="mcp-command" className="secrets-input" value={form.command} placeholder="如: npx -y @modelcontextprotocol/server-xxx" onChange={(e) => set({ command: e.target.value })} />
            <label className="secrets-label" htmlFor="mcp-args">
              参数（空格分隔）
            </label>
            <input id="mcp-args" className="secrets-input" value={form.args} onChange={(e) => set({ args: e.target.value })} />
          </>
        )}
        <label className="secrets-label" htmlFor="mcp-token">
          鉴权 Token（可选，加密保存）
        </label>
        <input id="mcp-token" className="secrets-input" type="password" autoComplete="new-password" value={form.token} placeholder="Bearer token" onChange={(e) => set({ token: e.target.value })} />
        <button type="button" className="frame-btn primary" disabled={!canAdd} onClick={() => void add()}>
          {busy ? '处理中…' : '添加'}
        </button>
      </div>
    </div>
  );
}
