import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AskCard, AskNotes, askTimeoutMinutes } from './AskCard';

afterEach(cleanup);

const optionButtons = () => [...document.querySelectorAll<HTMLButtonElement>('.ask-option')];

describe('AskCard', () => {
  it.each<[string, string[] | undefined, string[], boolean]>([
    ['no options offer the single default without a badge', undefined, ['好的，继续'], false],
    ['an empty list counts as none', [], ['好的，继续'], false],
    ['one option has no badge', ['只此一项'], ['只此一项'], false],
    ['two options: the first is recommended', ['方案甲', '方案乙'], ['推荐方案甲', '方案乙'], true],
  ])('%s', (_, options, texts, badge) => {
    render(<AskCard question="选哪个？" options={options} onAnswer={() => {}} />);
    expect(optionButtons().map((button) => button.textContent)).toEqual(texts);
    expect(optionButtons()[0].title).toBe(badge ? '推荐方案' : '');
    expect(document.querySelectorAll('.ask-badge')).toHaveLength(badge ? 1 : 0);
  });

  it('answers with the clicked option unchanged', async () => {
    const onAnswer = vi.fn();
    render(<AskCard options={['  方案甲 ', '方案乙']} onAnswer={onAnswer} />);
    await userEvent.click(optionButtons()[0]);
    await userEvent.click(screen.getByRole('button', { name: '方案乙' }));
    expect(onAnswer.mock.calls).toEqual([['  方案甲 '], ['方案乙']]);
  });

  it.each([
    ['a question is shown', '要继续吗？', true],
    ['the engine’s stand-in question is not', '请回复', false],
    ['an empty one is not', '', false],
  ])('%s', (_, question, shown) => {
    render(<AskCard question={question} options={['是', '否']} onAnswer={() => {}} />);
    expect(document.querySelector('.ask-question')?.textContent ?? null).toBe(shown ? question : null);
    expect(optionButtons()).toHaveLength(2);
  });

  it.each<[number | undefined, number]>([
    [90, 2],
    [30, 1],
    [150, 3],
    [undefined, 2],
    [600, 10],
  ])('a time-out of %s s reads %s minutes', (timeoutSec, minutes) => {
    expect(askTimeoutMinutes(timeoutSec)).toBe(minutes);
    render(<AskCard timeoutSec={timeoutSec} onAnswer={() => {}} />);
    expect(document.querySelector('.ask-hint')!.textContent).toBe(
      `${minutes} 分钟未选择将自动采用推荐项并继续；也可以直接在下方输入框继续对话`,
    );
  });

  it('sends typed text trimmed, by button or Enter, and never a blank one', async () => {
    const onAnswer = vi.fn();
    render(<AskCard onAnswer={onAnswer} />);
    const field = screen.getByPlaceholderText('选项都不合适？在这里输入你的要求…');
    const send = screen.getByRole('button', { name: '发送' });
    expect(send).toBeDisabled();
    await userEvent.type(field, '   ');
    expect(send).toBeDisabled();
    await userEvent.type(field, '{Enter}');
    expect(onAnswer).not.toHaveBeenCalled();

    await userEvent.type(field, '换个思路  ');
    await userEvent.click(send);
    expect(onAnswer).toHaveBeenLastCalledWith('换个思路');
    expect(field).toHaveValue('');

    await userEvent.type(field, ' 第二条 {Enter}');
    expect(onAnswer).toHaveBeenLastCalledWith('第二条');
    expect(field).toHaveValue('');
    expect(onAnswer).toHaveBeenCalledTimes(2);
  });

  it('does not send on the Enter that an input method uses to confirm its text', () => {
    const onAnswer = vi.fn();
    render(<AskCard onAnswer={onAnswer} />);
    const field = screen.getByPlaceholderText('选项都不合适？在这里输入你的要求…');
    fireEvent.input(field, { target: { value: '你好' } });
    // While composing (the event's flag), and the legacy form some engines send (keyCode 229).
    expect(fireEvent.keyDown(field, { key: 'Enter', isComposing: true })).toBe(true);
    expect(fireEvent.keyDown(field, { key: 'Enter', keyCode: 229 })).toBe(true);
    expect(onAnswer).not.toHaveBeenCalled();
    expect(field).toHaveValue('你好');
    // The Enter after the composition ends sends, and its default is suppressed.
    expect(fireEvent.keyDown(field, { key: 'Enter', keyCode: 13 })).toBe(false);
    expect(onAnswer).toHaveBeenCalledWith('你好');
  });

  it('does not send on an Enter that comes right after the composition ended, as the input box does; a tick later it sends', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const onAnswer = vi.fn();
      render(<AskCard onAnswer={onAnswer} />);
      const field = screen.getByPlaceholderText('选项都不合适？在这里输入你的要求…');
      fireEvent.compositionStart(field);
      fireEvent.input(field, { target: { value: '你' } });
      // Some engines end the composition first and then send the confirming Enter as a plain key.
      fireEvent.compositionEnd(field);
      expect(fireEvent.keyDown(field, { key: 'Enter', keyCode: 13 })).toBe(true);
      expect(onAnswer).not.toHaveBeenCalled();
      vi.advanceTimersByTime(0);
      expect(fireEvent.keyDown(field, { key: 'Enter', keyCode: 13 })).toBe(false);
      expect(onAnswer).toHaveBeenCalledWith('你');
    } finally {
      vi.useRealTimers();
    }
  });

  it('a card that went away while its input method composed holds no other field\'s Enter', () => {
    const onAnswer = vi.fn();
    const { unmount } = render(<AskCard onAnswer={onAnswer} />);
    fireEvent.compositionStart(screen.getByPlaceholderText('选项都不合适？在这里输入你的要求…'));
    unmount();
    render(<AskCard onAnswer={onAnswer} />);
    const next = screen.getByPlaceholderText('选项都不合适？在这里输入你的要求…');
    fireEvent.input(next, { target: { value: '继续' } });
    fireEvent.keyDown(next, { key: 'Enter', keyCode: 13 });
    expect(onAnswer).toHaveBeenCalledWith('继续');
  });
});

describe('AskNotes', () => {
  it.each<[string, Parameters<typeof AskNotes>[0], string[]]>([
    ['nothing without a note', {}, []],
    ['the automatic choice', { autoSelectedAnswer: '方案甲' }, ['未及时选择，已自动采用推荐项：方案甲']],
    ['an expired question', { askExpired: true }, ['该选择已过期，请直接在下方输入框输入你的要求']],
    ['not expired', { askExpired: false, autoSelectedAnswer: '' }, []],
  ])('%s', (_, props, notes) => {
    render(<AskNotes {...props} />);
    expect([...document.querySelectorAll('.ask-note')].map((note) => note.textContent)).toEqual(notes);
  });
});
