// Asks the user before the agent lists or reads a local path, and remembers the folder the user
// allowed when asked to. One request at a time: the chat store offers the next one after this one
// is answered.
import { useState } from 'react';
import { useUIStore } from '../core/ui/uiStore';
import type { LocalReadRequest } from '../core/ui/types';
import { agentSocket } from './agentSocket';
import {
  addLocalFileGrant,
  clearLocalFileGrants,
  grantForRequest,
  isLocalPathGranted,
  listLocalFileGrants,
  readLocalPath,
  REFUSED_TEXT,
  type LocalReadResult,
} from './localFiles';
import type { LocalReadResponseMessage } from './protocol';
import './styles/localRead.css';

function answer(request: LocalReadRequest, result: LocalReadResult, fallbackConvId: string | null | undefined): void {
  const message: LocalReadResponseMessage = { type: 'local_read_response', id: request.id, ok: result.ok };
  if (result.content !== undefined) message.content = result.content;
  if (result.list !== undefined) message.list = result.list;
  if (result.url !== undefined) message.url = result.url;
  if (result.error !== undefined) message.error = result.error;
  agentSocket.send(message, request.convId ?? fallbackConvId ?? undefined);
  // Only this request is cleared: a newer one that took the slot keeps it.
  if (useUIStore.getState().pendingLocalRead?.id === request.id) useUIStore.setState({ pendingLocalRead: null });
}

export interface LocalReadConsentDialogProps {
  convId?: string | null;
}

export function LocalReadConsentDialog({ convId }: LocalReadConsentDialogProps) {
  const request = useUIStore((s) => s.pendingLocalRead);
  const [remember, setRemember] = useState(true);
  const [showGrants, setShowGrants] = useState(false);
  const [grants, setGrants] = useState<string[]>(() => listLocalFileGrants());
  const [busyId, setBusyId] = useState<string | null>(null);

  if (!request) return null;
  const busy = busyId === request.id;
  const grant = grantForRequest(request.path, request.kind);

  const agree = async () => {
    const shown = request;
    const shownGrant = grant;
    const coveredBefore = isLocalPathGranted(shown.path);
    setBusyId(shown.id);
    const result = await readLocalPath(shown.path, shown.kind);
    if (result.ok && remember && !coveredBefore && shownGrant) {
      addLocalFileGrant(shownGrant);
      setGrants(listLocalFileGrants());
    }
    setBusyId(null);
    answer(shown, result, convId);
  };

  const refuse = () => {
    if (busy) return;
    answer(request, { ok: false, error: REFUSED_TEXT }, convId);
  };

  const toggleGrants = () => {
    setGrants(listLocalFileGrants());
    setShowGrants((open) => !open);
  };

  const revokeAll = () => {
    clearLocalFileGrants();
    setGrants([]);
    setShowGrants(false);
  };

  return (
    <div className="settings-overlay local-read-overlay" onClick={refuse} data-testid="local-read-backdrop">
      <div
        className="settings-modal local-read-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="local-read-title"
        onClick={(e) => e.stopPropagation()}
      >
        <div className="local-read-header">
          <svg className="local-read-icon" viewBox="0 0 24 24" aria-hidden="true">
            <rect x="3" y="4" width="18" height="12" rx="2" />
            <path d="M8 20h8M12 16v4" />
          </svg>
          <h3 id="local-read-title" className="local-read-title">岚序小助请求读取本地电脑目录</h3>
        </div>
        <div className="local-read-path">{request.path}</div>
        <p className="local-read-text">
          <strong>读取范围：</strong>
          仅上方路径
          {request.kind === 'list'
            ? '（列出文件清单，不读写内容）'
            : '的内容；文本直接读取，docx/pdf/xlsx/pptx 在本机解析为文本，图片会上传换取 URL 供助手识别'}
          。
        </p>
        <p className="local-read-text">
          <strong>免责声明：</strong>
          助手只访问你勾选同意的范围；请避免授权含密码、证件、财务等敏感信息的目录。
          {remember && '勾选「记住」后，本范围内的读取不再重复弹窗，授权仅保存在本机、可随时撤销。'}
        </p>
        <label className="local-read-remember">
          <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} />
          记住此目录的授权，后续不再弹窗
        </label>
        {remember && grant && <div className="local-read-grant-preview">将记住：{grant}</div>}
        <button type="button" className="local-read-link" onClick={toggleGrants}>
          {showGrants ? '收起' : '查看/撤销已记住的授权'}
        </button>
        {showGrants && grants.length > 0 && (
          <div className="local-read-grants">
            <div>已记住的授权（{grants.length}）：</div>
            {grants.map((g) => (
              <div key={g} className="local-read-grant">
                · {g}
              </div>
            ))}
            <button type="button" className="local-read-revoke" onClick={revokeAll}>
              撤销全部已记住的授权
            </button>
          </div>
        )}
        <div className="local-read-actions">
          <button type="button" className="local-read-refuse" disabled={busy} onClick={refuse}>
            拒绝
          </button>
          <button type="button" className="local-read-agree" disabled={busy} onClick={() => void agree()}>
            {busy ? '读取中…' : '同意并读取'}
          </button>
        </div>
      </div>
    </div>
  );
}
