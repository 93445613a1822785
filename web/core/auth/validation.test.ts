import { describe, expect, it } from 'vitest';
import {
  filterCaptchaInput,
  filterInviteInput,
  filterNameInput,
  filterPhoneInput,
  validateRegistration,
  validateSignIn,
} from './validation';

describe('validateSignIn', () => {
  const ok = { account: 'alice', password: 'pw', captcha: 'ab12' };
  it.each([
    ['all filled', {}, null],
    ['empty account', { account: '' }, '请填写账号和密码'],
    ['blank account', { account: '   ' }, '请填写账号和密码'],
    ['blank password', { password: '  ' }, '请填写账号和密码'],
    ['account before captcha', { account: '', captcha: '' }, '请填写账号和密码'],
    ['blank captcha', { captcha: ' ' }, '请填写验证码'],
    ['password with blanks around', { password: ' pw ' }, null],
  ])('%s', (_name, change, expected) => {
    expect(validateSignIn({ ...ok, ...change })).toBe(expected);
  });
});

describe('validateRegistration', () => {
  const ok = { inviteCode: 'ABC', name: '小王', phone: '13800138000', password: 'Pw1!', confirm: 'Pw1!', captcha: 'ab12' };
  it.each([
    ['all valid', {}, null],
    ['blank invite code', { inviteCode: '  ' }, '请填写邀请码'],
    ['invite code first of all', { inviteCode: '', name: '', phone: '' }, '请填写邀请码'],
    ['one-character nickname', { name: ' 王 ' }, '昵称需为2-20个字符'],
    ['20-character nickname', { name: '一二三四五六七八九十一二三四五六七八九十' }, null],
    ['21-character nickname', { name: 'abcdefghijklmnopqrstu' }, '昵称需为2-20个字符'],
    ['nickname counted after trimming', { name: '  ab  ' }, null],
    ['phone with second digit 2', { phone: '12800138000' }, '请输入正确的11位手机号'],
    ['phone beginning 13', { phone: '13000000000' }, null],
    ['phone beginning 19', { phone: '19912345678' }, null],
    ['phone of 10 digits', { phone: '1380013800' }, '请输入正确的11位手机号'],
    ['phone of 12 digits', { phone: '138001380001' }, '请输入正确的11位手机号'],
    ['phone not beginning with 1', { phone: '23800138000' }, '请输入正确的11位手机号'],
    ['phone with blanks around', { phone: ' 13800138000 ' }, null],
    ['empty password', { password: '', confirm: '' }, '请填写密码'],
    ['blank password is a password', { password: '   ', confirm: '   ' }, null],
    ['different confirmation', { confirm: 'Pw1' }, '两次输入的密码不一致'],
    ['blank captcha last', { captcha: '  ' }, '请填写验证码'],
    ['confirmation before captcha', { confirm: 'x', captcha: '' }, '两次输入的密码不一致'],
  ])('%s', (_name, change, expected) => {
    expect(validateRegistration({ ...ok, ...change })).toBe(expected);
  });
});

describe('input filters', () => {
  it.each([
    [filterInviteInput, 'abc-12x', 'ABC-12X'],
    [filterNameInput, '一二三四五六七八九十一二三四五六七八九十多', '一二三四五六七八九十一二三四五六七八九十'],
    [filterNameInput, '😀'.repeat(21), '😀'.repeat(20)],
    [filterPhoneInput, '138-0013 8000', '13800138000'],
    [filterPhoneInput, '１38a0013800099', '38001380009'],
    [filterPhoneInput, '', ''],
    [filterCaptchaInput, 'ab12cd', 'ab12'],
    [filterCaptchaInput, 'ab', 'ab'],
  ])('%o(%j) → %j', (filter, input, expected) => {
    expect(filter(input)).toBe(expected);
  });
});
