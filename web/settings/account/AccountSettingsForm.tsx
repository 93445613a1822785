// The member center's account form: the same rules, calls and texts as the settings page's account
// tab, in cards of its own; it refills whenever the signed-in user's fields change and after a save.
import { useEffect } from 'react';
import { useAuthStore } from '../../core/session/authStore';
import { AvatarRow, PasswordFieldsView, ProfileFields } from './AccountFields';
import { useAccountForm } from './useAccountForm';
import '../settings.css';

export interface AccountSettingsFormProps {
  /** Called after a successful avatar upload and profile save (before its toast). */
  onSaved?: () => void;
}

export function AccountSettingsForm({ onSaved }: AccountSettingsFormProps) {
  const form = useAccountForm(onSaved, { refillAfterSave: true });
  const user = useAuthStore((s) => s.user);
  const { refill } = form;
  useEffect(refill, [user?.id, user?.name, user?.phone, user?.email, refill]);
  return (
    <div className="acct-form">
      <section className="acct-card">
        <header className="acct-card-head">
          <h3>账号设置</h3>
          <span className="acct-card-note">修改个人信息与登录密码</span>
        </header>
        <p className="acct-card-line">头像、昵称、手机号和邮箱会同步到账号资料。</p>
        <AvatarRow form={form} hint="点击头像更换" />
        <ProfileFields form={form} />
      </section>
      <section className="acct-card">
        <header className="acct-card-head">
          <h3>修改密码</h3>
        </header>
        <p className="acct-card-line">修改后下次登录请使用新密码。</p>
        <PasswordFieldsView form={form} />
      </section>
    </div>
  );
}
