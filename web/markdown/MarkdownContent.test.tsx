// The entry loads the pipeline on first use and shows the text as it is meanwhile.
import { render, screen } from '@testing-library/react';
import { MarkdownContent } from './MarkdownContent';

// The first import transforms the whole pipeline, which a busy machine makes slow: do it first,
// under the hook's deadline. The lazy component still resolves it asynchronously.
beforeAll(async () => {
  await import('./MarkdownRenderer');
});

test('the text shows at once, then as markdown', async () => {
  const { container } = render(<MarkdownContent content={'# 标题\n\n**粗体**'} />);
  expect(container.textContent).toContain('# 标题');
  expect(await screen.findByRole('heading', { name: '标题' })).toBeInTheDocument();
  expect(container.querySelector('strong')?.textContent).toBe('粗体');
});
