// The general tab: appearance, launch at login, the folder for automatic saves, clearing local chats.
import { useEffect, type ReactNode } from 'react';
import { pickSaveDirectory } from '../desktop/save/saveLocation';
import { isDesktopShell } from '../desktop/shell';
import { toast } from '../core/notices/toast';
import { confirmDialog } from '../core/notices/confirm';
import { clearAllData, useSettingsStore, type FontSize, type ThemeMode } from '../core/settings/settingsStore';
import { applyFontSize, applyThemeMode, useThemeStore } from '../core/settings/theme';
import { FontSizePicker, SettingsRow, SettingsSection, ThemeModeOption, ToggleSwitch } from './components';
import { messageOf } from '../core/api/apiError';
import { DatabaseIcon, MonitorIcon, MoonIcon, SunIcon } from './icons';

const THEME_OPTIONS: readonly { mode: ThemeMode; label: string; icon: ReactNode }[] = [
  { mode: 'system', label: '跟随系统', icon: <MonitorIcon size={20} /> },
  { mode: 'light', label: '亮色', icon: <SunIcon size={20} /> },
  { mode: 'dark', label: '暗色', icon: <MoonIcon size={20} /> },
];

export function chooseThemeMode(mode: ThemeMode): void {
  useSettingsStore.getState().setThemeMode(mode);
  useThemeStore.getState().setTheme(applyThemeMode(mode));
}

export function chooseFontSize(size: FontSize): void {
  useSettingsStore.getState().setFontSize(size);
  applyFontSize(size);
}

/** Registers or removes launch at login, then stores the choice; a failure keeps the old one. */
export async function toggleAutoStart(enabled: boolean): Promise<void> {
  try {
    const { setAutoStart } = await import('../desktop/autostart');
    await setAutoStart(enabled);
    useSettingsStore.getState().setAutoStart(enabled);
  } catch (err) {
    window.alert(messageOf(err, '设置开机启动失败'));
  }
}

const NO_FOLDER_PICKER = '浏览器环境不支持选择文件保存目录，请在客户端中使用';

export async function chooseSaveDir(): Promise<void> {
  // A browser saves where it is set to: only the program chooses folders.
  if (!isDesktopShell()) {
    toast.info(NO_FOLDER_PICKER);
    return;
  }
  try {
    const picked = await pickSaveDirectory(useSettingsStore.getState().saveDir);
    if (picked) useSettingsStore.getState().setSaveDir(picked);
  } catch (err) {
    window.alert(messageOf(err, '选择目录失败'));
  }
}

async function clearLocalData(): Promise<void> {
  if (await confirmDialog('确定要清除所有本地对话记录吗？此操作不可恢复。', '清除数据')) clearAllData();
}

/**
 * Each time the tab opens, the switch takes what the system has now (the entry may have been
 * changed outside the program); failures are ignored.
 */
function useAutoStartOnOpen(): void {
  useEffect(() => {
    let shown = true;
    import('../desktop/autostart')
      .then((m) => m.isAutoStartEnabled())
      .then((enabled) => {
        if (shown && enabled !== useSettingsStore.getState().autoStart) useSettingsStore.getState().setAutoStart(enabled);
      })
      .catch(() => {});
    return () => {
      shown = false;
    };
  }, []);
}

export function GeneralTab() {
  useAutoStartOnOpen();
  const themeMode = useSettingsStore((s) => s.themeMode);
  const fontSize = useSettingsStore((s) => s.fontSize);
  const autoStart = useSettingsStore((s) => s.autoStart);
  const saveDir = useSettingsStore((s) => s.saveDir);
  const shownDir = saveDir || '系统下载目录';
  return (
    <div className="set-tab-general">
      <SettingsSection title="外观" icon={<MonitorIcon />}>
        <SettingsRow label="主题模式" description="选择应用主题">
          <div className="set-tiles">
            {THEME_OPTIONS.map((o) => (
              <ThemeModeOption key={o.mode} mode={o.mode} current={themeMode} label={o.label} icon={o.icon} onClick={chooseThemeMode} />
            ))}
          </div>
        </SettingsRow>
        <SettingsRow label="字体大小" description="调整界面字体大小">
          <FontSizePicker value={fontSize} onChange={chooseFontSize} />
        </SettingsRow>
      </SettingsSection>
      <SettingsSection title="系统" icon={<MonitorIcon />}>
        <SettingsRow label="开机启动" description="登录系统时自动启动岚序小助">
          <ToggleSwitch checked={autoStart} onChange={(v) => void toggleAutoStart(v)} label="开机启动" />
        </SettingsRow>
        <SettingsRow label="文件保存目录" description="AI 交付文件时默认保存的位置，留空则使用系统下载目录">
          <div className="set-dir">
            <span className="set-dir-path" title={shownDir}>
              {shownDir}
            </span>
            <button type="button" className="frame-btn" onClick={() => void chooseSaveDir()}>
              选择
            </button>
            {saveDir && (
              <button type="button" className="frame-btn" title="恢复为系统下载目录" onClick={() => useSettingsStore.getState().setSaveDir('')}>
                恢复默认
              </button>
            )}
          </div>
        </SettingsRow>
      </SettingsSection>
      <SettingsSection title="数据管理" icon={<DatabaseIcon />}>
        <SettingsRow label="清除数据" description="删除本地所有对话记录（不影响账号与设置）">
          <button type="button" className="frame-btn danger" onClick={() => void clearLocalData()}>
            清除数据
          </button>
        </SettingsRow>
      </SettingsSection>
    </div>
  );
}
