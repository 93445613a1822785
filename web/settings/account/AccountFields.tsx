// The account form as drawn: the avatar row, the profile inputs and the password inputs. The
// settings page's tab and the member center's form frame it each in their own way.
import { useRef, type ReactNode } from 'react';
import { resolveFileUrl } from '../../core/api/serviceAddress';
import { useAuthStore } from '../../core/session/authStore';
import { SettingsSection } from '../components';
import { LockIcon, UserIcon } from '../icons';
import type { AccountForm } from './useAccountForm';

export function AvatarRow({ form, hint }: { form: AccountForm; hint: ReactNode }) {
  const user = useAuthStore((s) => s.user);
  const picker = useRef<HTMLInputElement>(null);
  const avatar = resolveFileUrl(user?.avatar);
  const initial = user?.name ? Array.from(user.name)[0] : '?';
  return (
    // The whole row takes a click; the avatar is the button a keyboard or a screen reader reaches,
    // named by what it does while the name and id beside it read as themselves.
    <div
      className="set-avatar-row"
      onClick={() => picker.current?.click()}
      onMouseEnter={() => form.setHovering(true)}
      onMouseLeave={() => form.setHovering(false)}
    >
      <div
        className="set-avatar"
        role="button"
        tabIndex={0}
        aria-label="修改头像"
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === ' ') picker.current?.click();
        }}
      >
        {avatar ? <img src={avatar} alt="" /> : <span className="set-avatar-initial">{initial}</span>}
        {(form.hovering || form.uploading) && <div className="set-avatar-cover">{form.uploading ? '上传中…' : '修改头像'}</div>}
      </div>
      <div className="set-avatar-info">
        <div className="set-avatar-name">{user?.name || '未设置昵称'}</div>
        <div className="set-avatar-id">用户 ID：{user?.id || '-'}</div>
        <div className="set-avatar-hint">{hint}</div>
      </div>
      <input
        ref={picker}
        type="file"
        hidden
        accept="image/png,image/jpeg,image/gif,image/webp"
        data-testid="avatar-input"
        onClick={(e) => e.stopPropagation()}
        onChange={form.onAvatarChosen}
      />
    </div>
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="set-field">
      <span className="set-field-label">{label}</span>
      {children}
    </label>
  );
}

export function ProfileFields({ form }: { form: AccountForm }) {
  const { draft, setDraft } = form;
  return (
    <div className="set-fields">
      <Field label="昵称">
        <input className="frame-input" value={draft.name} placeholder="请输入昵称" onChange={(e) => setDraft({ ...draft, name: e.target.value })} />
      </Field>
      <Field label="手机号">
        <input className="frame-input" value={draft.phone} placeholder="未绑定" inputMode="tel" onChange={(e) => setDraft({ ...draft, phone: e.target.value })} />
      </Field>
      <Field label="邮箱">
        <input className="frame-input" value={draft.email} placeholder="未绑定" inputMode="email" onChange={(e) => setDraft({ ...draft, email: e.target.value })} />
      </Field>
      <div>
        <button type="button" className="frame-btn primary" disabled={form.saving} onClick={() => void form.saveProfile()}>
          {form.saving ? '保存中…' : '保存修改'}
        </button>
      </div>
    </div>
  );
}

export function PasswordFieldsView({ form }: { form: AccountForm }) {
  const { passwords, setPasswords } = form;
  const incomplete = passwords.current === '' || passwords.next === '' || passwords.confirm === '';
  return (
    <div className="set-fields">
      <Field label="当前密码">
        <input
          className="frame-input"
          type="password"
          autoComplete="current-password"
          value={passwords.current}
          placeholder="请输入当前密码"
          onChange={(e) => setPasswords({ ...passwords, current: e.target.value })}
        />
      </Field>
      <Field label="新密码">
        <input
          className="frame-input"
          type="password"
          autoComplete="new-password"
          value={passwords.next}
          placeholder="至少8位，含大小写字母、数字和特殊符号"
          onChange={(e) => setPasswords({ ...passwords, next: e.target.value })}
        />
      </Field>
      <Field label="确认新密码">
        <input
          className="frame-input"
          type="password"
          autoComplete="new-password"
          value={passwords.confirm}
          placeholder="请再次输入新密码"
          onChange={(e) => setPasswords({ ...passwords, confirm: e.target.value })}
        />
      </Field>
      <div>
        <button
          type="button"
          className={incomplete ? 'frame-btn primary set-btn-incomplete' : 'frame-btn primary'}
          disabled={incomplete || form.submitting}
          onClick={() => void form.submitPassword()}
        >
          {form.submitting ? '提交中…' : '确认修改'}
        </button>
      </div>
    </div>
  );
}

/** The settings page's account tab; its state is the page's, so it survives closing. */
export function AccountTab({ form }: { form: AccountForm }) {
  return (
    <div className="set-narrow">
      <SettingsSection title="个人资料" icon={<UserIcon />}>
        <AvatarRow form={form} hint="鼠标悬停头像可更换" />
        <ProfileFields form={form} />
      </SettingsSection>
      <SettingsSection title="修改密码" icon={<LockIcon />}>
        <PasswordFieldsView form={form} />
      </SettingsSection>
    </div>
  );
}
