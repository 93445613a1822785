import { REMEMBER_PWD_FLAG_KEY } from './rememberedPassword';
import { forgetTypedSignIn, takeTypedSignIn, typedSignIn } from './typedBeforeStart';

// The fields as the build renders them, with what the user did to them before the start.
function form({ account = '', password = '', captcha = '', ticked = false }) {
  const container = document.createElement('div');
  container.innerHTML = `<form>
    <input id="login-account" value=""><input id="login-password" type="password" value="">
    <input id="login-captcha" value="">
    <label class="auth-remember"><input type="checkbox"></label></form>`;
  const set = (id: string, value: string) => ((container.querySelector(`#${id}`) as HTMLInputElement).value = value);
  set('login-account', account);
  set('login-password', password);
  set('login-captcha', captcha);
  const box = container.querySelector('input[type="checkbox"]') as HTMLInputElement;
  box.checked = ticked;
  return { container, box };
}

afterEach(() => {
  forgetTypedSignIn();
  localStorage.clear();
});

describe('what was typed before the start', () => {
  test.each([
    ['nothing typed, nothing stored', {}, false, { account: '', password: '', captcha: '', remember: false }],
    ['typed and ticked', { account: 'u1', password: 'p w', captcha: 'ab', ticked: true }, false, { account: 'u1', password: 'p w', captcha: 'ab', remember: true }],
    // The screen starts ticked from the stored choice: the box must show it before it is adopted.
    ['unticked, the stored choice on', { account: 'u2' }, true, { account: 'u2', password: '', captcha: '', remember: true }],
  ])('%s', (_name, did, flagOn, expected) => {
    if (flagOn) localStorage.setItem(REMEMBER_PWD_FLAG_KEY, '1');
    const { container, box } = form(did);
    takeTypedSignIn(container);
    expect(typedSignIn()).toEqual(expected);
    expect(box.checked).toBe(expected.remember);
  });

  test('is forgotten once the screen has started from it', () => {
    takeTypedSignIn(form({ account: 'x' }).container);
    forgetTypedSignIn();
    expect(typedSignIn()).toBeNull();
  });
});
