import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { CARDS_PER_TASK, useCardsDrawn } from './listState';

function Cards({ count, round }: { count: number; round: number }) {
  const drawn = useCardsDrawn(count, round);
  return <output data-testid="drawn">{drawn}</output>;
}

const drawn = () => Number(screen.getByTestId('drawn').textContent);

afterEach(cleanup);

describe('cards drawn a few per task', () => {
  it.each([
    ['fewer than one task draws', 7],
    ['exactly one task', CARDS_PER_TASK],
    ['several tasks, the last one partial', 3 * CARDS_PER_TASK + 5],
  ])('%s: the first task draws at most one batch, and all are drawn in the end', async (_name, count) => {
    render(<Cards count={count} round={1} />);
    expect(drawn()).toBe(Math.min(count, CARDS_PER_TASK));
    await waitFor(() => expect(drawn()).toBe(count));
  });

  it('a redraw of the same load keeps every card; a new load starts over', async () => {
    const { rerender } = render(<Cards count={100} round={1} />);
    await waitFor(() => expect(drawn()).toBe(100));
    // An edit: the list redraws with one card fewer.
    rerender(<Cards count={99} round={1} />);
    expect(drawn()).toBe(99);
    rerender(<Cards count={100} round={2} />);
    expect(drawn()).toBe(CARDS_PER_TASK);
    await waitFor(() => expect(drawn()).toBe(100));
  });
});
