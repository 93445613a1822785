import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
// A failed refresh of a list keeps what the list showed and says why; a first load that fails
// takes the list's place with 重试, never showing as an empty list.
import { ApiError } from '../core/api/apiError';
import { toast } from '../core/notices/toast';
import { SkillsPanel } from './skills/SkillsPanel';
import { fetchSkills, type Skill } from './skills/skillsApi';
import { ScheduledTasksPanel } from './tasks/ScheduledTasksPanel';
import { fetchScheduledTasks, type ScheduledTask } from './tasks/scheduledTasksApi';

vi.mock('./tasks/scheduledTasksApi', async (original) => ({
  ...(await original<typeof import('./tasks/scheduledTasksApi')>()),
  fetchScheduledTasks: vi.fn(),
}));
vi.mock('./skills/skillsApi', async (original) => ({
  ...(await original<typeof import('./skills/skillsApi')>()),
  fetchSkills: vi.fn(),
}));

const fetchMock = vi.mocked(fetchScheduledTasks);
const fetchSkillsMock = vi.mocked(fetchSkills);

function task(id: string, name: string): ScheduledTask {
  return { id, name, prompt: '', kind: 'daily', time: '09:00', enabled: true, workspaceId: 'w', sessionId: `s-${id}` } as ScheduledTask;
}

beforeEach(() => {
  fetchMock.mockReset();
  fetchSkillsMock.mockReset();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const panel = () => render(<ScheduledTasksPanel open onClose={() => {}} onCompose={() => {}} />);

describe('the scheduled tasks list', () => {
  it('keeps its last content when a refresh fails, and says why', async () => {
    const error = vi.spyOn(toast, 'error').mockImplementation(() => '');
    fetchMock.mockResolvedValueOnce([task('t1', '每日简报'), task('t2', '周报提醒')]);
    panel();
    await screen.findByText('每日简报');
    fetchMock.mockRejectedValueOnce(new ApiError(503, '服务暂时不可用'));
    fireEvent.click(screen.getByRole('button', { name: '刷新' }));
    await waitFor(() => expect(error).toHaveBeenCalledWith('服务暂时不可用'));
    await screen.findByRole('button', { name: '刷新' });
    expect(screen.getByText('每日简报')).toBeTruthy();
    expect(screen.getByText('周报提醒')).toBeTruthy();
    expect(screen.queryByText('定时任务加载失败')).toBeNull();
  });

  it('with nothing shown yet, a failed load takes the list\'s place with 重试, never an empty list', async () => {
    fetchMock.mockRejectedValueOnce(new Error(''));
    panel();
    await screen.findByText('定时任务加载失败');
    expect(screen.getByText('读取定时任务失败')).toBeTruthy();
    expect(screen.queryByText('还没有定时任务')).toBeNull();
    fetchMock.mockResolvedValueOnce([task('t1', '每日简报')]);
    fireEvent.click(screen.getByRole('button', { name: '重试' }));
    await screen.findByText('每日简报');
  });
});

describe('the skills list', () => {
  const skill = (dir: string, name: string): Skill => ({ dir, name, description: '', origin: 'created', files: 1, size: 10 });
  const skills = (open: boolean) => <SkillsPanel open={open} onClose={() => {}} onCompose={() => {}} isFullscreen={false} />;

  it('keeps its last content when reading it again on opening fails, and says why', async () => {
    const error = vi.spyOn(toast, 'error').mockImplementation(() => '');
    fetchSkillsMock.mockResolvedValueOnce({ skills: [skill('weekly', '周报助手')], level: 'pro', limit: 10, used: 1 });
    const view = render(skills(true));
    await screen.findByText('周报助手');
    view.rerender(skills(false));
    fetchSkillsMock.mockRejectedValueOnce(new ApiError(500, '技能服务出错'));
    view.rerender(skills(true));
    await waitFor(() => expect(error).toHaveBeenCalledWith('技能服务出错'));
    expect(screen.getByText('周报助手')).toBeTruthy();
    expect(screen.queryByText('技能加载失败')).toBeNull();
  });

  it('with nothing shown yet, a failed load shows 技能加载失败 and 重试', async () => {
    fetchSkillsMock.mockRejectedValueOnce(new ApiError(500, '技能服务出错'));
    render(skills(true));
    await screen.findByText('技能加载失败');
    expect(screen.queryByText('还没有自己的技能')).toBeNull();
  });
});
