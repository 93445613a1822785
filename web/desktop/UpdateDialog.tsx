import { useEffect, useId, useState, type ReactNode } from 'react';
import { errorText } from './errorText';
import { isDesktopShell } from './shell';
import {
  dismissUpdateDialog,
  installUpdateSimple,
  isUpdateDialogRequested,
  subscribeUpdate,
  type UpdateInfo,
} from './updater';
import './styles/update.css';

// The shell's one structured rejection: the program runs from a folder it cannot replace itself in.
const READ_ONLY_MARK = 'E_READONLY_INSTALL:';

const READ_ONLY_STEPS = [
  '1. 退出岚序小助（右键 Dock 图标 → 退出）',
  '2. 把「岚序小助」拖入左侧边栏的「应用程序」文件夹',
  '3. 从「应用程序」里重新打开岚序小助',
  '4. 再点「检查更新」即可正常升级',
  '（之后每次更新都会自动完成，不会再出现这个问题）',
];

// What the dialog says when the shell's text is none a user can read.
export const INSTALL_FAILED_TEXT = '更新未能完成，请稍后重试';

function failureMessage(err: unknown): string {
  const message = (err as { message?: unknown } | null)?.message;
  return (typeof message === 'string' && message) || String(err);
}

/** Offers the known update when the user asks for it, installs it, and explains a failure. */
export function UpdateDialog() {
  const [offer, setOffer] = useState<UpdateInfo | null>(null);
  const [installing, setInstalling] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Kept after closing: the folder stays read-only, so every later opening shows the guide.
  const [readOnly, setReadOnly] = useState(false);
  const headingId = useId();

  useEffect(() => {
    if (!isDesktopShell()) return;
    return subscribeUpdate((update) => setOffer(isUpdateDialogRequested() ? update : null));
  }, []);

  if (!offer && !installing && error === null) return null;

  const close = () => {
    setOffer(null);
    setInstalling(false);
    setError(null);
    dismissUpdateDialog();
  };

  const install = async () => {
    setInstalling(true);
    setError(null);
    try {
      await installUpdateSimple();
    } catch (err) {
      const message = failureMessage(err);
      if (message.includes(READ_ONLY_MARK)) setReadOnly(true);
      else setError(`安装失败：${errorText(err, INSTALL_FAILED_TEXT)}`);
      setInstalling(false);
    }
  };

  const heading = (text: string) => (
    <h3 id={headingId} className="update-title">
      {text}
    </h3>
  );

  let view: ReactNode;
  if (readOnly) {
    view = (
      <>
        {heading('需要先把「岚序小助」移到「应用程序」')}
        <div className="update-guide">
          <p className="update-guide-intro">当前应用是从安装镜像（DMG）或系统临时位置运行的，这个位置只读，无法自动更新。 请按下面步骤操作一次：</p>
          {READ_ONLY_STEPS.map((step) => (
            <p key={step} className="update-guide-step">
              {step}
            </p>
          ))}
        </div>
        <div className="update-actions">
          <button type="button" className="update-secondary" onClick={close}>
            我知道了
          </button>
        </div>
      </>
    );
  } else if (error !== null) {
    view = (
      <>
        {heading('更新失败')}
        <p className="update-message">{error}</p>
        <div className="update-actions">
          <button type="button" className="update-secondary" onClick={close}>
            关闭
          </button>
        </div>
      </>
    );
  } else if (installing) {
    view = (
      <>
        {heading('正在下载更新…')}
        <span className="spinner update-spinner" aria-hidden="true" />
        <p className="update-message">下载完成后将自动安装并重启</p>
      </>
    );
  } else {
    const { version, body } = offer!;
    view = (
      <>
        {heading(`发现新版本 ${version}`)}
        {body ? <div className="update-notes app-scroll">{body}</div> : null}
        <div className="update-actions">
          <button type="button" className="update-secondary" onClick={close}>
            稍后
          </button>
          <button type="button" className="update-primary" onClick={() => void install()}>
            立即更新
          </button>
        </div>
      </>
    );
  }

  return (
    <div className="settings-overlay update-overlay">
      <div className="settings-modal update-modal" role="dialog" aria-modal="true" aria-labelledby={headingId}>
        <img className="update-logo" src="/logo.png" alt="岚序小助" width={48} height={48} />
        {view}
      </div>
    </div>
  );
}
