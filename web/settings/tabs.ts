// The settings page's tabs, in their order.
export const SETTINGS_TABS = [
  { key: 'general', label: '通用' },
  { key: 'account', label: '账户' },
  { key: 'workspace', label: '工作空间' },
  { key: 'usage', label: '用量统计' },
  { key: 'about', label: '关于岚序' },
] as const;

export type SettingsTabKey = (typeof SETTINGS_TABS)[number]['key'];

export function isSettingsTab(value: string | null): value is SettingsTabKey {
  return SETTINGS_TABS.some((t) => t.key === value);
}
