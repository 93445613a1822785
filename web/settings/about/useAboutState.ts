// The about tab's state, kept by the settings page: the link list and the update check.
import { useCallback, useState } from 'react';
import { bundleType, installUpdateSimple, type UpdateInfo } from '../../desktop/updater';
import { messageOf } from '../../core/api/apiError';
import { errorText } from '../../desktop/errorText';
import { invoke, isDesktopShell } from '../../desktop/shell';
import { LOAD_FAILED } from '../lists/listStates';
import { DEFAULT_ABOUT_LINKS, fetchAboutLinks, type AboutLink } from './aboutLinks';

export type UpdateNotice = { kind: 'error' | 'success' | 'none'; text?: string } | null;

const READONLY_MARK = 'E_READONLY_INSTALL:';
export const READONLY_TEXT =
  '岚序小助所在的文件夹不可写入，无法自行更新。\n请用系统的软件包管理器安装 .deb 安装包，或运行安装压缩包里的 install.sh 为当前用户安装，之后即可自动更新。';
// A program its package manager installed is updated with the new package, which the update
// dialog downloads and hands to the system's package installer.
export const PACKAGE_INSTALL_TEXT =
  '岚序小助由系统的软件包管理器安装，不能自行更新。\n请点击侧边栏的新版本按钮下载新的安装包，交给系统的软件安装程序安装（或用 sudo apt install 安装）。';

// Only to find the shell's mark; what is shown goes through errorText.
function asText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/** The notice of a rejected install; `bundle` says how the program was installed. */
export function installFailure(err: unknown, bundle: 'deb' | 'bin' = 'bin'): UpdateNotice {
  if (asText(err).includes(READONLY_MARK)) return { kind: 'error', text: bundle === 'deb' ? PACKAGE_INSTALL_TEXT : READONLY_TEXT };
  return { kind: 'error', text: `安装失败：${errorText(err, '更新未能完成，请稍后重试')}` };
}

export interface AboutState {
  links: readonly AboutLink[];
  /** Why the published links could not be read (the built-in ones show meanwhile), or null. */
  linksError: string | null;
  reloadLinks(): void;
  checking: boolean;
  installing: boolean;
  update: UpdateInfo | null;
  notice: UpdateNotice;
  closeNotice(): void;
  check(): Promise<void>;
  install(): Promise<void>;
}

export function useAboutState(): AboutState {
  const [links, setLinks] = useState<readonly AboutLink[]>(DEFAULT_ABOUT_LINKS);
  const [linksError, setLinksError] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [notice, setNotice] = useState<UpdateNotice>(null);

  const reloadLinks = useCallback(() => {
    fetchAboutLinks().then(
      (next) => {
        setLinks(next);
        setLinksError(null);
      },
      // The built-in links stay usable beside the failure.
      (err: unknown) => {
        setLinks(DEFAULT_ABOUT_LINKS);
        setLinksError(messageOf(err, LOAD_FAILED));
      },
    );
  }, []);

  // The page's own check: it leaves the sidebar's update button and the bridge's dialog alone.
  const check = useCallback(async () => {
    if (!isDesktopShell()) {
      setNotice({ kind: 'error', text: '浏览器环境不支持自动更新，请在客户端中使用' });
      return;
    }
    setChecking(true);
    setUpdate(null);
    try {
      const found = await invoke<UpdateInfo | null>('check_for_update');
      if (found) setUpdate(found);
      else setNotice({ kind: 'none' });
    } catch (err) {
      setNotice({ kind: 'error', text: `检查更新失败：${errorText(err, '请稍后重试')}` });
    } finally {
      setChecking(false);
    }
  }, []);

  const install = useCallback(async () => {
    setInstalling(true);
    try {
      await installUpdateSimple();
      setNotice({ kind: 'success', text: '更新完成，应用即将重启' });
    } catch (err) {
      setNotice(installFailure(err, asText(err).includes(READONLY_MARK) ? await bundleType() : 'bin'));
    } finally {
      setInstalling(false);
    }
  }, []);

  const closeNotice = useCallback(() => setNotice(null), []);
  return { links, linksError, reloadLinks, checking, installing, update, notice, closeNotice, check, install };
}
