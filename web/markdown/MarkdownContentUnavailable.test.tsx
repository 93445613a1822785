// A renderer chunk that cannot be fetched leaves the text readable instead of failing the page.
import { render, waitFor } from '@testing-library/react';
import { MarkdownContent } from './MarkdownContent';

vi.mock('./MarkdownRenderer', () => {
  throw new Error('chunk failed to load');
});

test('the text stays as it is', async () => {
  const log = vi.spyOn(console, 'error').mockImplementation(() => {});
  const { container } = render(<MarkdownContent content={'# 标题\n\n正文'} />);
  await waitFor(() => expect(log).toHaveBeenCalledWith('markdown renderer failed to load', expect.anything()));
  expect(container.querySelector('p.md-pending')?.textContent).toBe('# 标题\n\n正文');
});
