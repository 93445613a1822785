// The about tab's state, kept by the settings page: the link list and the update check.
import { useCallback, useState } from 'react';
import { installUpdateSimple, type UpdateInfo } from '../../desktop/updater';
import { messageOf } from '../../core/api/apiError';
import { errorText } from '../../desktop/errorText';
import { invoke, isDesktopShell } from '../../desktop/shell';
import { LOAD_FAILED } from '../lists/listStates';
import { DEFAULT_ABOUT_LINKS, fetchAboutLinks, type AboutLink } from './aboutLinks';

export type UpdateNotice = { kind: 'error' | 'success' | 'none'; text?: string } | null;

const READONLY_MARK = 'E_READONLY_INSTALL:';
export const READONLY_TEXT =
  '应用是从安装镜像或临时位置运行的，无法自动更新。\n请退出岚序小助，把「岚序小助」拖入「应用程序」文件夹，再从「应用程序」打开后重新更新（一次即可，之后自动更新恢复正常）。';

// Only to find the shell's mark; what is shown goes through errorText.
function asText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/** The notice of a rejected install. */
export function installFailure(err: unknown): UpdateNotice {
  if (asText(err).includes(READONLY_MARK)) return { kind: 'error', text: READONLY_TEXT };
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
      setNotice(installFailure(err));
    } finally {
      setInstalling(false);
    }
  }, []);

  const closeNotice = useCallback(() => setNotice(null), []);
  return { links, linksError, reloadLinks, checking, installing, update, notice, closeNotice, check, install };
}
