// The member center's account form: the same rules, calls and texts as the settings page's account
// tab, with its own framing; it refills whenever the signed-in user's fields change.
import { useEffect, type ReactNode } from 'react';
import { useAuthStore } from '../../core/session/authStore';
import { SettingsSection } from '../components';
import { LockIcon, UserIcon } from '../icons';
import { AvatarRow, PasswordFieldsView, ProfileFields } from './AccountFields';
import { useAccountForm } from './useAccountForm';
import '../settings.css';

export interface AccountSettingsFormProps {
  /** Called after a successful avatar upload and profile save. */
  onSaved?: () => void;
  profileTitle?: ReactNode;
  passwordTitle?: ReactNode;
  avatarHint?: ReactNode;
}

export function AccountSettingsForm({ onSaved, profileTitle = '个人资料', passwordTitle = '修改密码', avatarHint = '点击头像更换' }: AccountSettingsFormProps) {
  const form = useAccountForm(onSaved);
  const user = useAuthStore((s) => s.user);
  const { refill } = form;
  useEffect(refill, [user?.id, user?.name, user?.phone, user?.email, refill]);
  return (
    <div className="set-narrow">
      <SettingsSection title={profileTitle} icon={<UserIcon />}>
        <AvatarRow form={form} hint={avatarHint} />
        <ProfileFields form={form} />
      </SettingsSection>
      <SettingsSection title={passwordTitle} icon={<LockIcon />}>
        <PasswordFieldsView form={form} />
      </SettingsSection>
    </div>
  );
}
