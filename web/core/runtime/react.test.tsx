import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { focusOnMount } from '../ui/focusOnMount';

function Digits({ onValue }: { onValue?: (value: string) => void }) {
  const [value, setValue] = useState('');
  return (
    <input
      aria-label="号码"
      value={value}
      onChange={(e) => {
        const digits = e.target.value.replace(/\D/g, '').slice(0, 4);
        onValue?.(digits);
        setValue(digits);
      }}
    />
  );
}

describe('a controlled field', () => {
  it.each([
    ['letters among digits', 'a1b2', '12'],
    ['a character past the limit', '123456', '1234'],
    ['only refused characters', 'abc', ''],
  ])('shows the value it was given, not what a filter refused: %s', async (_case, typed, shown) => {
    render(<Digits />);
    const field = screen.getByLabelText<HTMLInputElement>('号码');
    await userEvent.type(field, typed);
    await vi.waitFor(() => expect(field.value).toBe(shown));
  });

  it('keeps the caret where the user types when the value is taken', async () => {
    function Free() {
      const [value, setValue] = useState('ac');
      return <input aria-label="名称" value={value} onChange={(e) => setValue(e.target.value)} />;
    }
    render(<Free />);
    const field = screen.getByLabelText<HTMLInputElement>('名称');
    await userEvent.type(field, 'b', { initialSelectionStart: 1, initialSelectionEnd: 1 });
    await Promise.resolve();
    expect(field.value).toBe('abc');
    expect(field.selectionStart).toBe(2);
  });

  it('leaves a field without a value to the user', async () => {
    const seen: string[] = [];
    render(<input aria-label="备注" onChange={(e) => seen.push(e.target.value)} />);
    const field = screen.getByLabelText<HTMLInputElement>('备注');
    await userEvent.type(field, 'ab');
    expect(field.value).toBe('ab');
    expect(seen).toEqual(['a', 'ab']);
  });
});

describe('focusOnMount', () => {
  it('focuses a field that appears after the page loaded, once', async () => {
    function Rename() {
      const [editing, setEditing] = useState(false);
      const [text, setText] = useState('');
      const [, setClicks] = useState(0);
      return (
        <>
          <button type="button" onClick={() => setEditing(true)}>
            重命名
          </button>
          <button type="button" onClick={() => setClicks((n) => n + 1)}>
            其他
          </button>
          {editing && <input aria-label="标题" ref={focusOnMount} value={text} onChange={(e) => setText(e.target.value)} />}
        </>
      );
    }
    render(<Rename />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: '重命名' }));
    const field = await screen.findByLabelText('标题');
    expect(field).toHaveFocus();
    await user.keyboard('新');
    expect(field).toHaveValue('新');
    // A later render does not take the focus back.
    const other = screen.getByRole('button', { name: '其他' });
    await user.click(other);
    await user.click(other);
    expect(other).toHaveFocus();
  });
});
