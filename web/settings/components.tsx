// The small parts every settings tab is built from (the member center's account form uses them too).
import type { ReactNode } from 'react';
import type { FontSize, ThemeMode } from '../core/settings/settingsStore';

export function SettingsSection({ title, icon, children }: { title: ReactNode; icon?: ReactNode; children: ReactNode }) {
  return (
    <section className="set-section">
      <h3 className="set-section-title">
        {icon && <span className="set-section-icon">{icon}</span>}
        {title}
      </h3>
      <div className="set-section-body">{children}</div>
    </section>
  );
}

export function SettingsRow({ label, description, children }: { label: ReactNode; description?: ReactNode; children: ReactNode }) {
  return (
    <div className="set-row">
      <div className="set-row-text">
        <div className="set-row-label">{label}</div>
        {description && <div className="set-row-desc">{description}</div>}
      </div>
      <div className="set-row-control">{children}</div>
    </div>
  );
}

export function ToggleSwitch({ checked, onChange, label }: { checked: boolean; onChange: (next: boolean) => void; label?: string }) {
  return (
    <button
      type="button"
      className={checked ? 'set-toggle on' : 'set-toggle'}
      aria-pressed={checked}
      aria-label={label}
      title={checked ? '已开启' : '已关闭'}
      onClick={() => onChange(!checked)}
    >
      <span className="set-toggle-knob" />
    </button>
  );
}

export function ThemeModeOption({
  mode,
  current,
  label,
  icon,
  onClick,
}: {
  mode: ThemeMode;
  current: ThemeMode;
  label: string;
  icon: ReactNode;
  onClick: (mode: ThemeMode) => void;
}) {
  const selected = mode === current;
  return (
    <button type="button" className={selected ? 'set-tile selected' : 'set-tile'} aria-pressed={selected} onClick={() => onClick(mode)}>
      {icon}
      <span>{label}</span>
    </button>
  );
}

const FONT_SIZES: readonly { size: FontSize; label: string }[] = [
  { size: 'small', label: '小' },
  { size: 'medium', label: '中' },
  { size: 'large', label: '大' },
];

export function FontSizePicker({ value, onChange }: { value: FontSize; onChange: (size: FontSize) => void }) {
  return (
    <div className="set-font-picker" role="group" aria-label="字体大小">
      {FONT_SIZES.map(({ size, label }) => (
        <button
          key={size}
          type="button"
          className={size === value ? 'set-font-btn selected' : 'set-font-btn'}
          aria-pressed={size === value}
          onClick={() => onChange(size)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
