import { useEffect, useId, useState, type ReactNode } from 'react';
import { errorText } from './errorText';
import { isDesktopShell } from './shell';
import {
  bundleType,
  dismissUpdateDialog,
  downloadUpdatePackage,
  installUpdateSimple,
  isUpdateDialogRequested,
  subscribeUpdate,
  type SavedPackage,
  type UpdateInfo,
} from './updater';
import './styles/update.css';

// The shell's one structured rejection: the program runs from a folder it cannot replace itself in.
const READ_ONLY_MARK = 'E_READONLY_INSTALL:';

// A plain build in a folder the user cannot write: installing it properly ends the problem.
export const FOLDER_GUIDE_HEADING = '程序所在的文件夹不可写入';
export const FOLDER_GUIDE_LINES = [
  '岚序小助所在的文件夹是只读的，程序无法替换自己，所以不能自动更新。 请按下面步骤操作一次：',
  '1. 退出岚序小助（通知区域图标的菜单 → 退出）',
  '2. 用系统的软件包管理器安装 .deb 安装包，或运行安装压缩包里的 install.sh 为当前用户安装',
  '3. 从应用菜单重新打开岚序小助，再点「检查更新」',
  '（为当前用户安装的程序之后会自动更新；安装包版本的更新由软件包管理器完成）',
];

// A program its package manager installed is updated by installing the new package.
export const PACKAGE_GUIDE_HEADING = '通过系统的软件包管理器更新';
export const PACKAGE_GUIDE_TEXT =
  '岚序小助是由系统的软件包管理器安装的，不能自行替换程序文件。可以下载新版本的安装包（已用发布密钥校验签名），交给系统的软件安装程序安装；安装前它会请你确认。';
export const PACKAGE_FAILED_TEXT = '下载未能完成，请稍后重试';

type PackageStep =
  | { step: 'offer' }
  | { step: 'downloading' }
  | { step: 'saved'; saved: SavedPackage; copied: boolean | null }
  | { step: 'failed'; text: string };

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
  // Kept after closing: the folder stays read-only, so every later opening shows the guide, for a
  // package install ('deb') or another program ('bin').
  const [readOnly, setReadOnly] = useState<'deb' | 'bin' | null>(null);
  const [packageStep, setPackageStep] = useState<PackageStep>({ step: 'offer' });
  const headingId = useId();

  useEffect(() => {
    if (!isDesktopShell()) return;
    return subscribeUpdate((update) => setOffer(isUpdateDialogRequested() ? update : null));
  }, []);

  if (!offer && !installing && error === null && packageStep.step !== 'downloading') return null;

  const close = () => {
    setOffer(null);
    setInstalling(false);
    setError(null);
    // A saved or failed download is told once; the next opening offers the download again.
    setPackageStep({ step: 'offer' });
    dismissUpdateDialog();
  };

  const downloadPackage = async () => {
    setPackageStep({ step: 'downloading' });
    try {
      setPackageStep({ step: 'saved', saved: await downloadUpdatePackage(), copied: null });
    } catch (err) {
      setPackageStep({ step: 'failed', text: errorText(err, PACKAGE_FAILED_TEXT) });
    }
  };

  const copyCommand = async (saved: SavedPackage) => {
    let copied = false;
    try {
      await navigator.clipboard.writeText(saved.installCommand);
      copied = true;
    } catch {
      // No clipboard (or no permission): the command stays selectable.
    }
    setPackageStep({ step: 'saved', saved, copied });
  };

  const install = async () => {
    setInstalling(true);
    setError(null);
    try {
      await installUpdateSimple();
    } catch (err) {
      const message = failureMessage(err);
      if (message.includes(READ_ONLY_MARK)) setReadOnly(await bundleType());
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
  if (readOnly === 'deb') {
    view = packageView(packageStep, heading, close, () => void downloadPackage(), (saved) => void copyCommand(saved));
  } else if (readOnly === 'bin') {
    view = (
      <>
        {heading(FOLDER_GUIDE_HEADING)}
        <div className="update-guide">
          {FOLDER_GUIDE_LINES.map((line, i) => (
            <p key={line} className={i === 0 ? 'update-guide-intro' : 'update-guide-step'}>
              {line}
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
        {/* Long notes scroll: the keyboard reaches them too. */}
        {body ? <div className="update-notes app-scroll" tabIndex={0} role="region" aria-label="更新说明">{body}</div> : null}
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

/** The package install's guide: the offer to download, the download, and where it went. */
function packageView(
  state: PackageStep,
  heading: (text: string) => ReactNode,
  close: () => void,
  download: () => void,
  copy: (saved: SavedPackage) => void,
): ReactNode {
  const closeButton = (label: string) => (
    <button type="button" className="update-secondary" onClick={close}>
      {label}
    </button>
  );
  switch (state.step) {
    case 'offer':
      return (
        <>
          {heading(PACKAGE_GUIDE_HEADING)}
          <p className="update-message update-guide-intro">{PACKAGE_GUIDE_TEXT}</p>
          <div className="update-actions">
            {closeButton('我知道了')}
            <button type="button" className="update-primary" onClick={download}>
              下载安装包
            </button>
          </div>
        </>
      );
    case 'downloading':
      return (
        <>
          {heading('正在下载安装包…')}
          <span className="spinner update-spinner" aria-hidden="true" />
          <p className="update-message">下载并校验后将交给系统的软件安装程序</p>
        </>
      );
    case 'failed':
      return (
        <>
          {heading('下载安装包失败')}
          <p className="update-message">{state.text}</p>
          <div className="update-actions">
            {closeButton('关闭')}
            <button type="button" className="update-primary" onClick={download}>
              重试
            </button>
          </div>
        </>
      );
    case 'saved': {
      const { saved, copied } = state;
      const command = saved.installCommand;
      return (
        <>
          {heading('安装包已下载')}
          <div className="update-guide">
            <p className="update-guide-intro">
              {saved.opened
                ? '已把安装包交给系统的软件安装程序，请在其中确认安装。'
                : '无法打开系统的软件安装程序，请用下面的命令安装。'}
            </p>
            <p>安装包保存在：{saved.path}</p>
            <p>也可以在终端中进入「{saved.folder}」，运行：</p>
            <code className="update-command">{command}</code>
            {copied !== null ? (
              <p role="status">
                {copied ? '已复制命令' : '复制失败，请手动选中命令复制'}
              </p>
            ) : null}
          </div>
          <div className="update-actions">
            {closeButton('关闭')}
            <button type="button" className="update-primary" onClick={() => copy(saved)}>
              复制命令
            </button>
          </div>
        </>
      );
    }
  }
}
