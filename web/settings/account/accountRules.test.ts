import { describe, expect, it } from 'vitest';
import { AVATAR_MAX_BYTES, checkAvatar, checkPasswordChange, checkProfile, validateNewPassword } from './accountRules';

describe('validateNewPassword', () => {
  it.each<[string, string | null]>([
    ['Ab1!xyz', '新密码至少8位'],
    ['aaaaaaa', '新密码至少8位'],
    ['', '新密码至少8位'],
    // Length counts UTF-16 units: four astral characters are eight.
    ['😀😀😀😀', '新密码必须包含大写字母'],
    ['abcdefgh', '新密码必须包含大写字母'],
    ['12345678', '新密码必须包含大写字母'],
    ['!!!!!!!!', '新密码必须包含大写字母'],
    ['ABCDEFGH', '新密码必须包含小写字母'],
    ['ABCDefgh', '新密码必须包含数字'],
    ['ABCdef12', '新密码必须包含特殊符号'],
    ['ABCdef12!', null],
    ['ABCdef12 ', null],
    ['ABCdef12é', null],
    ['ABCdef12中', null],
    // Full-width letters and digits are no A-Z, a-z, 0-9.
    ['ＡＢＣdef12x', '新密码必须包含大写字母'],
  ])('%j → %s', (password, message) => {
    expect(validateNewPassword(password)).toBe(message);
  });

  it('the confirmation is checked after the rules', () => {
    expect(checkPasswordChange('short', 'other')).toBe('新密码至少8位');
    expect(checkPasswordChange('ABCdef12!', 'ABCdef12?')).toBe('两次输入的新密码不一致');
    expect(checkPasswordChange('ABCdef12!', 'ABCdef12!')).toBeNull();
  });
});

describe('checkProfile', () => {
  it.each<[string, { name: string; phone: string; email: string }, string]>([
    ['a nickname of blanks', { name: '  \t ', phone: '', email: '' }, '昵称不能为空'],
    ['the nickname before the phone', { name: '', phone: '123', email: 'x' }, '昵称不能为空'],
    ['ten digits', { name: 'a', phone: '1380013800', email: '' }, '手机号格式不正确'],
    ['twelve digits', { name: 'a', phone: '138001380000', email: '' }, '手机号格式不正确'],
    ['starting with 2', { name: 'a', phone: '23800138000', email: '' }, '手机号格式不正确'],
    ['with +86', { name: 'a', phone: '+8613800138000', email: '' }, '手机号格式不正确'],
    ['full-width digits', { name: 'a', phone: '１３８００１３８０００', email: '' }, '手机号格式不正确'],
    ['the phone before the e-mail', { name: 'a', phone: '2', email: 'bad' }, '手机号格式不正确'],
    ['no dot after the @', { name: 'a', phone: '', email: 'a@b' }, '邮箱格式不正确'],
    ['no @', { name: 'a', phone: '', email: 'ab.cn' }, '邮箱格式不正确'],
    ['two @', { name: 'a', phone: '', email: 'a@b@c.cn' }, '邮箱格式不正确'],
    ['a blank inside', { name: 'a', phone: '', email: 'a b@c.cn' }, '邮箱格式不正确'],
    ['a dot with nothing after', { name: 'a', phone: '', email: 'a@b.' }, '邮箱格式不正确'],
  ])('refuses %s', (_what, draft, message) => {
    expect(checkProfile(draft)).toEqual({ ok: false, message });
  });

  it.each<[string, { name: string; phone: string; email: string }, object]>([
    ['trims every field', { name: ' 小明 ', phone: ' 13800138000 ', email: ' a@b.cn ' }, { name: '小明', phone: '13800138000', email: 'a@b.cn' }],
    ['leaves an emptied phone and e-mail out', { name: '小明', phone: '  ', email: '' }, { name: '小明' }],
    ['keeps HTML and emoji in a nickname as text', { name: '<b>😀</b>', phone: '', email: 'x@y.z' }, { name: '<b>😀</b>', email: 'x@y.z' }],
  ])('%s', (_what, draft, fields) => {
    expect(checkProfile(draft)).toEqual({ ok: true, fields });
  });
});

describe('checkAvatar', () => {
  it.each<[number, string | null]>([
    [0, null],
    [AVATAR_MAX_BYTES, null],
    [AVATAR_MAX_BYTES + 1, '头像大小不能超过 5MB'],
  ])('%i bytes → %s', (size, message) => {
    expect(checkAvatar({ size })).toBe(message);
  });
});
