// The about tab: the product, its version, the update check and install, the about links.
import { useEffect, useRef } from 'react';
import { APP_VERSION } from '../../core/config';
import { useEscapeLayer } from '../../core/ui/escapeLayers';
import { shownName } from '../../core/display';
import { toast } from '../../core/notices/toast';
import { openUrl } from '../../desktop/share';
import { firstOf, LoadFailed, MoreNote } from '../lists/listStates';
import { ArrowUpRightIcon } from '../icons';
import '../../desktop/styles/update.css';
import type { AboutLink } from './aboutLinks';
import type { AboutState, UpdateNotice } from './useAboutState';

/** Links drawn at most; the rest are counted. */
export const ABOUT_LINKS_SHOWN = 50;

/** Said when a link's address is of a kind that is never opened (a script, a file, …). */
export const LINK_REFUSED = '无法打开此链接：只支持 http、https、mailto 或 tel 地址';

async function openLink(link: AboutLink): Promise<void> {
  if ((await openUrl(link.url)) === 'refused') toast.error(LINK_REFUSED);
}

export function AboutTab({ state }: { state: AboutState }) {
  const busy = state.checking || state.installing;
  const links = firstOf(state.links, ABOUT_LINKS_SHOWN);
  return (
    <div className="about-tab">
      <div className="about-head">
        <div className="about-product">
          <img className="about-logo" src="/logo.png" alt="岚序小助" />
          <span className="about-name">岚序小助</span>
        </div>
        <div className="about-actions">
          <span className="about-version">版本 {APP_VERSION}</span>
          <button type="button" className="frame-btn" disabled={busy} onClick={() => void state.check()}>
            {state.checking ? '检查中...' : '检查更新'}
          </button>
          {state.update && (
            <button type="button" className="frame-btn about-install" disabled={busy} onClick={() => void state.install()}>
              {state.installing ? '安装中...' : '立即更新'}
            </button>
          )}
        </div>
      </div>
      <hr className="about-divider" />
      {state.update && (
        <div className="about-update">
          <div className="about-update-version">新版本 {state.update.version}</div>
          {state.update.body && <p className="about-update-notes">{state.update.body}</p>}
        </div>
      )}
      {state.linksError !== null && <LoadFailed text={state.linksError} onRetry={state.reloadLinks} />}
      <div className="about-links">
        {links.shown.map((link, i) => (
          <button key={`${link.id}-${i}`} type="button" className="about-link" onClick={() => void openLink(link)}>
            <span>{shownName(link.label, 100)}</span>
            <ArrowUpRightIcon />
          </button>
        ))}
      </div>
      <MoreNote more={links.more} what="个链接" />
      <footer className="about-footer">© 2026 岚序小助 · 保留所有权利</footer>
    </div>
  );
}

const NOTICE_TITLES = { error: '检查更新失败', success: '更新完成', none: '检查更新' } as const;

function noticeText(notice: NonNullable<UpdateNotice>): string {
  if (notice.kind === 'none') return '当前没有可用的更新。';
  if (notice.kind === 'success') return notice.text || '更新完成，应用即将重启';
  return notice.text || '检查更新失败，请稍后重试';
}

export function UpdateResultDialog({ notice, onClose }: { notice: UpdateNotice; onClose: () => void }) {
  if (!notice) return null;
  return <UpdateResultBox notice={notice} onClose={onClose} />;
}

// Over the settings page: Escape closes it first, and it takes the focus while shown (giving it
// back to where it was, the 检查更新 button, when it closes).
function UpdateResultBox({ notice, onClose }: { notice: NonNullable<UpdateNotice>; onClose: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  const ok = useRef<HTMLButtonElement>(null);
  useEscapeLayer(() => box.current, onClose);
  useEffect(() => {
    const before = document.activeElement;
    ok.current?.focus();
    return () => {
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, []);
  const title = NOTICE_TITLES[notice.kind];
  return (
    <div
      className="settings-overlay update-overlay update-result-layer"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div ref={box} className="settings-modal update-modal update-result" role="alertdialog" aria-modal="true" aria-label={title}>
        <img className="update-logo" src="/logo.png" alt="岚序小助" width={48} height={48} />
        <h3 className="update-title">{title}</h3>
        <p className="update-message">{noticeText(notice)}</p>
        <div className="update-actions">
          <button ref={ok} type="button" className="update-primary" onClick={onClose}>
            确定
          </button>
        </div>
      </div>
    </div>
  );
}
