// The account form's state and actions, shared by the settings page's account tab and the member
// center's form: the profile draft, the password fields and one flag per action.
import { useCallback, useRef, useState, type ChangeEvent } from 'react';
import { changePassword, updateProfile, uploadAvatar } from '../../core/api/account';
import { updateRememberedPassword } from '../../core/auth/rememberedPassword';
import { toast } from '../../core/notices/toast';
import { useAuthStore } from '../../core/session/authStore';
import type { User } from '../../core/session/types';
import { messageOf } from '../../core/api/apiError';
import { checkAvatar, checkPasswordChange, checkProfile, type ProfileDraft } from './accountRules';

export interface PasswordFields {
  current: string;
  next: string;
  confirm: string;
}

const EMPTY_PASSWORDS: PasswordFields = { current: '', next: '', confirm: '' };

export function draftOf(user: User | null): ProfileDraft {
  return { name: user?.name ?? '', phone: user?.phone ?? '', email: user?.email ?? '' };
}

export interface AccountForm {
  draft: ProfileDraft;
  setDraft(draft: ProfileDraft): void;
  refill(): void;
  passwords: PasswordFields;
  setPasswords(fields: PasswordFields): void;
  saving: boolean;
  uploading: boolean;
  submitting: boolean;
  hovering: boolean;
  setHovering(on: boolean): void;
  onAvatarChosen(e: ChangeEvent<HTMLInputElement>): void;
  saveProfile(): Promise<void>;
  submitPassword(): Promise<void>;
}

export interface AccountFormOptions {
  /** Show the saved user's fields after a profile save, so a value the service kept shows again. */
  refillAfterSave?: boolean;
}

export function useAccountForm(onSaved?: () => void, { refillAfterSave = false }: AccountFormOptions = {}): AccountForm {
  const [draft, setDraft] = useState<ProfileDraft>(() => draftOf(useAuthStore.getState().user));
  const [passwords, setPasswords] = useState<PasswordFields>(EMPTY_PASSWORDS);
  const [saving, setSaving] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  const [hovering, setHovering] = useState(false);
  // The latest callback, so the actions stay the same functions.
  const saved = useRef(onSaved);
  saved.current = onSaved;

  const refill = useCallback(() => setDraft(draftOf(useAuthStore.getState().user)), []);

  const onAvatarChosen = useCallback((e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    // Reset at once, so choosing the same picture again fires again.
    e.target.value = '';
    if (!file) return;
    const refused = checkAvatar(file);
    if (refused) {
      toast.error(refused);
      return;
    }
    setUploading(true);
    uploadAvatar(file)
      .then(({ avatar }) => {
        useAuthStore.getState().updateUser({ avatar });
        saved.current?.();
        toast.success('头像已更新');
      })
      .catch((err: unknown) => toast.error(messageOf(err, '头像上传失败')))
      .finally(() => setUploading(false));
  }, []);

  const saveProfile = useCallback(async () => {
    const checked = checkProfile(draft);
    if (!checked.ok) {
      toast.error(checked.message);
      return;
    }
    setSaving(true);
    try {
      const user = await updateProfile(checked.fields);
      useAuthStore.getState().updateUser(user);
      // An emptied phone or e-mail was left out and kept: the form shows it, not the empty field.
      if (refillAfterSave) setDraft(draftOf(useAuthStore.getState().user));
      saved.current?.();
      toast.success('个人资料已保存');
    } catch (err) {
      toast.error(messageOf(err, '保存失败'));
    } finally {
      setSaving(false);
    }
  }, [draft, refillAfterSave]);

  const submitPassword = useCallback(async () => {
    const { current, next, confirm } = passwords;
    if (current === '' || next === '' || confirm === '') return;
    const refused = checkPasswordChange(next, confirm);
    if (refused) {
      toast.error(refused);
      return;
    }
    setSubmitting(true);
    try {
      await changePassword(current, next);
      // Remembered only through the sign-in page's encrypted store, and only when it remembers.
      await updateRememberedPassword(next);
      toast.success('密码修改成功');
      setPasswords(EMPTY_PASSWORDS);
    } catch (err) {
      toast.error(messageOf(err, '密码修改失败'));
    } finally {
      setSubmitting(false);
    }
  }, [passwords]);

  return {
    draft,
    setDraft,
    refill,
    passwords,
    setPasswords,
    saving,
    uploading,
    submitting,
    hovering,
    setHovering,
    onAvatarChosen,
    saveProfile,
    submitPassword,
  };
}
